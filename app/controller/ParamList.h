#pragma once

#include <string>
#include <vector>

#include "foundation/Desktop.h"

namespace vexil {

// The program's parameters in order of arrival: the command line, then the
// lines of "params.txt". Names compare without regard to ASCII case, except
// where a rule says otherwise. Filled at start-up; afterwards changed only
// on the main thread (the test interface's sign-in parameters).
class TParamList {
 public:
  void Add(const std::string& line) { lines_.push_back(line); }
  // Replaces the line of that name (IndexOfName) with "Name=Value", or adds it.
  void SetValue(const std::string& Name, const std::string& Value);
  // The first line equal to `line`; -1 when there is none.
  int IndexOf(const std::string& line) const;
  int Count() const { return static_cast<int>(lines_.size()); }
  const std::string& operator[](int index) const {
    return lines_.at(static_cast<std::size_t>(index));
  }

  // The first line whose part before its first "=" is Name; else the first
  // line equal to Name; -1 when there is none.
  int IndexOfName(const std::string& Name) const;
  bool HasParam(const std::string& Name) const { return IndexOfName(Name) >= 0; }
  // HasParam: the text after "Name=" (empty for a bare switch). Otherwise the
  // first line that begins with Name (case-sensitive) gives the rest of it.
  bool HasParamEx(const std::string& Name, std::string& Value) const;
  // The value of "Name=..." by name (empty for a bare switch or none).
  std::string Values(const std::string& Name) const;

 private:
  std::vector<std::string> lines_;
};

// The interpreted switches: every field of `params` from `list` (debug mode
// logs "Debug mode: ON").
void LoadParamStr(const TParamList& list, TDesktopParams& params);

// The parameters of the command line and of "params.txt" in `exeDir`. Lines
// of the file that are empty or no valid UTF-8 are left out; a read error
// keeps the lines read. `logLines` receives what the log is to say of them:
// "Params[%d]: %s" (index -1 for the file's lines, a "-password=" value
// masked) and the skipped lines.
TParamList LoadCmdParams(const std::vector<std::string>& args, const std::string& exeDir,
                         std::vector<std::string>* logLines = nullptr);

// The line as the log may show it: the value of "-password=" masked.
std::string MaskedParam(const std::string& line);

}  // namespace vexil
