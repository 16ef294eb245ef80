#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Com.h"

class QCompleter;
class QLineEdit;

namespace vexil {

// An enumerator over its own copy of a string list (the logins remembered
// on this computer for the login field's completion). Next hands out owned
// copies; the position moves per string handed out. Any one thread at a time.
class TEnumString final : public TComObject<IEnumString> {
 public:
  explicit TEnumString(const std::vector<std::string>& Strings);

  // Up to celt strings into elt[0 .. celt-1]; the number fetched into
  // pceltFetched when given. S_OK when celt strings came, else S_FALSE.
  HRESULT Next(std::uint32_t celt, std::string* elt, std::uint32_t* pceltFetched) override;
  // S_OK when celt strings remained and were passed; else to the end, S_FALSE.
  HRESULT Skip(std::uint32_t celt) override;
  HRESULT Reset() override;
  // No copies: E_NOTIMPL and nil.
  HRESULT Clone(IEnumString** enm) override;

 private:
  ~TEnumString() override = default;

  std::vector<std::string> FStrings;
  std::size_t FCurrIndex = 0;
};

// Offers the enumerator's strings (read from its start) to whoever types in
// the field: a completer of the field that suggests, without regard to case,
// each string that begins with what was typed. The completer belongs to the
// field; nil when the enumerator is nil or gives no string.
QCompleter* AttachAutoComplete(QLineEdit* Edit, IEnumString* Strings);

}  // namespace vexil
