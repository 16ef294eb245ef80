#pragma once

#include <functional>
#include <memory>
#include <string>

namespace vexil {

class TIniParams;
struct TUpdate;

// The section "Update" of sync.ini: the state of the last known program
// update, read into and written from the application state's update object
// under its lock.
class TUpdateParams {
 public:
  explicit TUpdateParams(const TIniParams& owner) : owner_(owner) {}
  // Missing file or keys give the defaults; errors are logged, never raised.
  void Load();
  void Save();

 private:
  const TIniParams& owner_;
};

// The section "Form" of sync.ini; nothing in the client uses it.
class TFormParams {
 public:
  explicit TFormParams(const TIniParams& owner) : owner_(owner) {}
  void Load();
  void Save();

  int aListPos = 0;
  int aTreePos = 0;
  int height = 0;
  int width = 0;

 private:
  const TIniParams& owner_;
};

// The settings file sync.ini in the per-user application folder.
class TIniParams {
 public:
  // `path` empty: sync.ini in the application state's per-user folder.
  explicit TIniParams(std::string path = {});
  ~TIniParams();
  TIniParams(const TIniParams&) = delete;
  TIniParams& operator=(const TIniParams&) = delete;

  std::string path;
  std::unique_ptr<TUpdateParams> Update;
  std::unique_ptr<TFormParams> Form;  // not made by the client
};

// Changes the application state's update record and saves the section of
// the program's sync.ini (when it exists yet), both under the record's lock,
// so that no other thread's change or save comes between. Nothing without
// an application state. Any thread.
void ChangeUpdate(const std::function<void(TUpdate&)>& change);

}  // namespace vexil
