#pragma once

#include <atomic>
#include <climits>
#include <string>
#include <vector>

#include "platform/Thread.h"

namespace vexil {

// No folder icon for the receiving folder.
inline constexpr int kNoDirIcon = INT_MAX;

// The folder of the sync folder that receives the shortcuts of a media kind
// (0 mixed, 1 audio, 2 video, 3 photo): "My Media", "My Music", "My Video",
// "My Photo", and its icon in the program's icon library.
std::string MediaKindFolderName(int GlobalType);
int MediaKindFolderIcon(int GlobalType);

// Writes a Shell Link in Dir (made with its parents when missing, and given
// the folder icon DirIconIndex with the warning flag unless kNoDirIcon) to
// each target, from the last to the first: named after the target with its
// extension replaced by ".lnk" ("Trip.2010" -> "Trip.lnk"), numbered when
// taken ("Holiday (2).lnk"); the working folder is the target's folder. A
// missing target is only counted. FilesDone counts every target dealt with;
// the cancel flag stops the work after the current target. False (logged
// under "CreateStructureLinks") when nothing is to be done or Dir cannot be
// made; a shortcut that cannot be written is logged and the work goes on.
bool CreateStructureLinks(const std::string& Dir, const std::vector<std::string>& Files,
                          const std::atomic<bool>& CancelFlag, std::atomic<int>& FilesDone,
                          int DirIconIndex);

// The shortcuts of one kind on a thread of their own; it frees itself when
// done, then its OnTerminate runs on the main thread. The cancel flag and
// the counter belong to the caller and must outlive the thread.
class TZCreateStructureThread : public TThread {
 public:
  TZCreateStructureThread(std::string ADir, std::vector<std::string> AFiles,
                          const std::atomic<bool>* PCancelFlag, std::atomic<int>* PFilesDone,
                          int ADirIconIndex);

 protected:
  void Execute() override;

 private:
  const std::string FDir;
  const std::vector<std::string> FFiles;
  const std::atomic<bool>* FCancelFlag;
  std::atomic<int>* FFilesDone;
  const int FDirIconIndex;
};

}  // namespace vexil
