#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/folderproperties/FolderShareForm.h"
#include "foundation/Globals.h"
#include "foundation/MyObjects.h"
#include "model/MyItem.h"
#include "platform/Thread.h"

namespace vexil {

class TFolderShareController;

// One invitation of addresses to a folder.
struct RStartSharingForDir {
  std::int64_t ID = 0;
  std::string Text;
  std::vector<std::string> emails;
  bool Access = false;  // the new members may upload and edit
};

// The members' rights of a folder.
struct RInvitesProps {
  std::int64_t ID = 0;
  std::unique_ptr<TInvitedMemberList> List;  // freed by the thread when it is done
};

// The workers of the folder sharing controller. Each is made suspended,
// frees itself when it ends and counts itself in its kind of the thread
// counters while it exists; its body runs framed (debug name, COM, failures
// logged under "<class>.Execute"), and it reaches the controller it holds
// only through the terminate handler or a synchronized call, both on the main
// thread. A field named in a comment as the result is read there.
class TFolderShareThread : public TThread {
 protected:
  TFolderShareThread(std::shared_ptr<TFolderShareController> AOwner,
                     std::atomic<int> TThreadCount::*kind, const char* context);
  void Execute() final;
  virtual void Work() = 0;
  // Runs `work` on the main thread while the window is open.
  void WithOpenForm(const std::function<void(TFolderShareController&)>& work);

 public:
  std::shared_ptr<TFolderShareController> Owner;
  static void NameThreadForDebuggingEx() {}
  void WaitFor2() {}

 private:
  TThreadCounter counter_;
  const char* context_;
};

// The folder's sharing properties into the result `properties`; the item is
// refreshed first when it has no link yet.
class TGetPropertiesThread : public TFolderShareThread {
 public:
  // Works on `AItem`, a copy of the window's item: the window and the
  // engines read the original meanwhile. The end handler takes the copy's
  // server facts over into the original on the main thread.
  TGetPropertiesThread(std::shared_ptr<TFolderShareController> AOwner, TOwnedRef<TMyItem> AItem);
  std::string errorText;
  std::unique_ptr<TFolderProperties> properties;
  TOwnedRef<TMyItem> item;

 protected:
  void Work() override;
};

// The folder's sharing properties once more, for the icon; works on its own
// copy of the item, as nothing keeps the window busy meanwhile.
class TGetIconThread : public TFolderShareThread {
 public:
  TGetIconThread(std::shared_ptr<TFolderShareController> AOwner, TOwnedRef<TMyItem> AItem);
  std::unique_ptr<TFolderProperties> FolderProperties;

 protected:
  void Work() override;

 private:
  TOwnedRef<TMyItem> item_;
};

// Whether a sub-domain is free: the result `reply` (empty when it is).
class TCheckSubdomainThread : public TFolderShareThread {
 public:
  explicit TCheckSubdomainThread(std::shared_ptr<TFolderShareController> AOwner);
  std::int64_t dirID = 0;
  std::string subdomainName;
  std::string reply;

 protected:
  void Work() override;
};

// The links and codes of the folder's files, one entry each in file order.
class TGetLinksThread : public TFolderShareThread {
 public:
  TGetLinksThread(std::shared_ptr<TFolderShareController> AOwner, TOwnedRef<TMyItem> AFolder);
  std::string resultText;
  std::vector<std::string> IMGCode2, IMGCode, HTMLTags, PlainLinks;

 protected:
  void Work() override;

 private:
  TOwnedRef<TMyItem> folder_;
};

class TGetDirDescriptionThread : public TFolderShareThread {
 public:
  explicit TGetDirDescriptionThread(std::shared_ptr<TFolderShareController> AOwner);
  std::int64_t dirID = 0;
  std::string Description;

 protected:
  void Work() override;
};

class TSetDirDescriptionThread : public TFolderShareThread {
 public:
  explicit TSetDirDescriptionThread(std::shared_ptr<TFolderShareController> AOwner);
  std::int64_t dirID = 0;
  std::string Description;
  std::string response;
  bool setAsDefault = false;
  bool applyToAll = false;

 protected:
  void Work() override;
};

// Stores the properties given at start for the controller's item (the window
// is busy meanwhile); on a synced item also its database copy and its shared
// state.
class TSetFolderPropertiesThread : public TFolderShareThread {
 public:
  TSetFolderPropertiesThread(std::shared_ptr<TFolderShareController> AOwner,
                             const TFolderProperties& AProperties);
  std::string errorText;

 protected:
  void Work() override;

 private:
  TFolderProperties properties_;
};

// The folder's members, handed to the window, then the window's processing
// turned off (also after a failure).
class TGetActiveInvitesThread : public TFolderShareThread {
 public:
  explicit TGetActiveInvitesThread(std::shared_ptr<TFolderShareController> AOwner);
  std::int64_t ID = 0;
  std::unique_ptr<TInvitedMemberList> EMailList;

 protected:
  void Work() override;
};

// Withdraws invitations, then refreshes the members in any case.
class TUninviteThread : public TFolderShareThread {
 public:
  explicit TUninviteThread(std::shared_ptr<TFolderShareController> AOwner);
  std::int64_t ID = 0;
  std::vector<std::string> emails;

 protected:
  void Work() override;
};

// Invites addresses; holds StartFolderSharing while it runs. The result
// `shared` tells a success, which the user hears of even with notices off.
class TSharingDirThread : public TFolderShareThread {
 public:
  TSharingDirThread(std::shared_ptr<TFolderShareController> AOwner, RStartSharingForDir AInfo);
  RStartSharingForDir Info;
  bool shared = false;

 protected:
  void Work() override;

 private:
  TThreadCounter sharing_{&TThreadCount::StartFolderSharing};
};

// Stores the members' rights; holds StartFolderSharing while it runs.
class TSetInvitesPermissionsThread : public TFolderShareThread {
 public:
  TSetInvitesPermissionsThread(std::shared_ptr<TFolderShareController> AOwner, RInvitesProps AInfo);
  RInvitesProps Info;

 protected:
  void Work() override;

 private:
  TThreadCounter sharing_{&TThreadCount::StartFolderSharing};
};

}  // namespace vexil
