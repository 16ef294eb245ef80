/*
 * Carries out the SOAP calls on files and folders: listing, renaming, pasting, trashing,
 * restoring, favorites and links. Handlers read their arguments by position from 2 on, turn ids
 * into items and then work on the store, handing call.compId to the changes they make through its
 * methods. Calls that take several ids resolve and check the whole list before the first change,
 * so a refusal leaves the store as it was. AddItemOperations at the end binds the operation names
 * to these functions.
 */
#include <string>
#include <vector>

#include "localservice/SoapCall.h"

namespace vexil {
namespace {

TServiceItem CallerFolder(TSoapCall& call, std::int64_t id) {
  const auto dir = call.store.Item(false, id);
  // A trashed folder is refused with the same text as a missing one, so nothing is listed from it
  // or put into it. The lines below dereference dir and so rely on Refuse not returning.
  if (!dir || dir->removed) Refuse("NoSuchDirException: no folder " + std::to_string(id));
  if (!MayUse(call, *dir)) Refuse(kPermissionDenied);
  return *dir;
}

TSoapValue Items(TSoapCall& call, const std::vector<TServiceItem>& items) {
  return ToValue(ToAccountItems(items, call.baseUrl));
}

TSoapValue ItemInfo(TSoapCall& call, bool isFile, std::int64_t id) {
  return ToValue(ToAccountItem(CallerItem(call, isFile, id), call.baseUrl));
}

// Items of one kind by id; ids the caller may not see are left out.
TSoapValue ItemsById(TSoapCall& call, bool isFile) {
  std::vector<TServiceItem> items;
  // The reply keeps the order of the ids asked, but may be shorter than the list, so a position in
  // it does not identify the id asked for.
  for (std::int64_t id : call.Arg<longArray>(2)) {
    const auto item = call.store.Item(isFile, id);
    if (item && MayUse(call, *item)) items.push_back(*item);
  }
  return Items(call, items);
}

// Serves both forms of renaming. With serverChoosesName the name found by FreeName is accepted and
// returned, so the client learns what the item is now called; without it, a differing name is a
// refusal and the reply is the item's id.
TSoapValue Rename(TSoapCall& call, bool isFile, bool serverChoosesName) {
  const TServiceItem item = CallerItem(call, isFile, call.Arg<std::int64_t>(2));
  const std::string wanted = call.Arg<std::string>(3);
  CheckName(wanted);
  const std::string name = FreeName(call, item, wanted);
  if (!serverChoosesName && name != wanted) Refuse("An item named " + wanted + " exists");
  // A rename to the present name is answered as done without calling the store.
  if (name != item.name) call.store.Rename(isFile, item.id, name, call.compId);
  if (serverChoosesName) return ToValue(name);
  return ToValue(item.id);
}

// Trash, restore or delete for good one item of the caller.
using TItemChange = void (TServiceStore::*)(bool, std::int64_t, const std::string&);

// The root folder of an account is no item to trash, restore or delete.
void RefuseRoot(const TServiceItem& item) {
  if (!item.isFile && item.parentId == 0) Refuse(kPermissionDenied);
}

// The store method comes in as a member pointer, so trashing, restoring and final deletion share
// the same lookup and root check.
TSoapValue ChangeOne(TSoapCall& call, bool isFile, TItemChange change) {
  const TServiceItem item = CallerItem(call, isFile, call.Arg<std::int64_t>(2));
  RefuseRoot(item);
  (call.store.*change)(isFile, item.id, call.compId);
  return {};
}

// The same for a list of ids; an unknown id is refused with "no dir" (the
// text the client accepts as done for a single id) before anything changes.
TSoapValue ChangeMany(TSoapCall& call, bool isFile, TItemChange change) {
  std::vector<TServiceItem> items;
  for (std::int64_t id : call.Arg<longArray>(2)) {
    const auto item = call.store.Item(isFile, id);
    if (!item) Refuse("no dir");
    // An item the caller may not use, or a root folder, stops the whole list, unlike ItemsById,
    // which skips what it cannot show.
    if (!MayUse(call, *item)) Refuse(kPermissionDenied);
    RefuseRoot(*item);
    items.push_back(*item);
  }
  // A second loop, so that the last id has passed its checks before the first item changes. An id
  // listed twice is also changed twice.
  for (const TServiceItem& item : items) (call.store.*change)(isFile, item.id, call.compId);
  return {};
}

TSoapValue CreateFolder(TSoapCall& call) {
  const TServiceItem parent = CallerFolder(call, call.Arg<std::int64_t>(2));
  const std::string name = call.Arg<std::string>(3);
  CheckName(name);
  // Creating a folder that already exists returns the existing id, so a client can repeat the call
  // without getting a second folder.
  for (const TServiceItem& child : call.store.Children(parent.id)) {
    if (!child.isFile && child.name == name) return ToValue(child.id);
  }
  // Child folders of this name have returned above, so a name still taken is reported as a file's.
  if (call.store.NameTaken(parent.id, name)) Refuse("A file named " + name + " exists");
  // The new folder belongs to the account of its parent, which is not taken from call.account.
  return ToValue(call.store.CreateFolder(parent.accountId, parent.id, name, call.compId));
}

TSoapValue Paste(TSoapCall& call) {
  const TServiceItem target = CallerFolder(call, call.Arg<std::int64_t>(2));
  const bool copy = call.Arg<bool>(3);
  std::vector<TServiceItem> items;
  // Kind 0 reads file ids from argument 4 and kind 1 folder ids from argument 5, so files are
  // pasted before folders.
  for (int kind = 0; kind < 2; ++kind) {
    for (std::int64_t id : call.Arg<longArray>(4 + kind)) {
      items.push_back(CallerItem(call, kind == 0, id));
    }
  }
  // Refuses a target that lies within one of the pasted folders, for copies as well as moves, and
  // does so for the whole list before anything is pasted.
  for (const TServiceItem& item : items) {
    if (!item.isFile && call.store.IsWithin(target.id, item.id)) {
      Refuse("Cannot move a folder into itself");
    }
  }
  for (const TServiceItem& item : items) {
    if (copy) {
      call.store.Copy(item.isFile, item.id, target.id, call.compId);
    } else {
      call.store.Move(item.isFile, item.id, target.id, call.compId);
    }
  }
  return ToValue(std::string());
}

TSoapValue EmptyBin(TSoapCall& call) {
  // The list is a copy taken before the first deletion, so deleting does not disturb the loop, and
  // the reply counts the items found at that moment.
  const auto items = call.store.RecycleBin(call.account.id);
  for (const TServiceItem& item : items) {
    call.store.DeleteFinal(item.isFile, item.id, call.compId);
  }
  return ToValue(static_cast<std::int32_t>(items.size()));
}

TSoapValue Favorite(TSoapCall& call, bool on) {
  const TServiceItem file = CallerItem(call, true, call.Arg<std::int64_t>(2));
  // The flag is stored as 1 or 0, and Favorites selects on 1. This goes straight to the database,
  // without the compId that the store's own changes are given.
  call.store.Db().Exec("UPDATE files SET favorite=? WHERE id=?", {std::int64_t{on}, file.id});
  return ToValue(file.id);
}

std::vector<TServiceItem> Favorites(TSoapCall& call) {
  std::vector<TServiceItem> items;
  for (const TDbRow& row : call.store.Db().Query(
           "SELECT id FROM files WHERE account_id=? AND favorite=1 AND removed=0 ORDER BY id",
           {call.account.id})) {
    // The id has just been selected from the files table, so the item is dereferenced without a
    // test.
    items.push_back(*call.store.Item(true, row.Int(0)));
  }
  return items;
}

// The file id in a link of the form ".../download/<id>/<name>".
std::int64_t LinkedFileId(const std::string& link) {
  const std::size_t at = link.find("/download/");
  if (at == std::string::npos) return 0;
  try {
    // Skips the 10 characters of "/download/" and reads digits up to the next other character:
    // ".../download/42/a.txt" gives 42. Text that is no number, or one too large, throws and
    // becomes 0, which callers treat as no file.
    return std::stoll(link.substr(at + 10));
  } catch (const std::exception&) {
    return 0;
  }
}

TSoapValue DirectLink(TSoapCall& call) {
  const std::int64_t id = LinkedFileId(call.Arg<std::string>(2));
  // Catches both the 0 of an unreadable link and a negative id before the lookup.
  if (id <= 0) Refuse(kFileNotFound);
  const TServiceItem file = CallerItem(call, true, id);
  return ToValue(DirectLinkOf(call.baseUrl, std::to_string(file.id) + "/" + file.name));
}

TSoapValue FileLink(TSoapCall& call, const std::string& kind) {
  const TServiceItem file = CallerItem(call, true, call.Arg<std::int64_t>(2));
  return ToValue(call.baseUrl + "/" + kind + "/" + std::to_string(file.id) + "/" + file.name);
}

TSoapValue AddToMyAccount(TSoapCall& call) {
  const TServiceItem target = CallerFolder(call, call.Arg<std::int64_t>(2));
  const std::int64_t id = LinkedFileId(call.Arg<std::string>(3));
  const auto file = call.store.Item(true, id);
  // A link that leads to no file is answered with the text "0" rather than a refusal; otherwise
  // the reply is the result of the copy as decimal text.
  if (!file) return ToValue(std::string("0"));
  return ToValue(std::to_string(call.store.Copy(true, file->id, target.id, call.compId)));
}

}  // namespace

void AddItemOperations(TSoapHandlers& h) {
  h["getRoot"] = [](TSoapCall& c) { return ItemInfo(c, false, c.account.rootId); };
  h["getAllFolders"] = [](TSoapCall& c) { return Items(c, c.store.AllFolders(c.account.id)); };
  h["getItems"] = [](TSoapCall& c) {
    return Items(c, c.store.Children(CallerFolder(c, c.Arg<std::int64_t>(2)).id));
  };
  h["getItemInfo"] = [](TSoapCall& c) {
    // Argument 3 is true for a folder, while ItemInfo expects true for a file, hence the negation.
    return ItemInfo(c, !c.Arg<bool>(3), c.Arg<std::int64_t>(2));
  };
  h["getFileInfo"] = [](TSoapCall& c) { return ItemInfo(c, true, c.Arg<std::int64_t>(2)); };
  h["getDirInfo"] = [](TSoapCall& c) { return ItemInfo(c, false, c.Arg<std::int64_t>(2)); };
  h["getFiles"] = [](TSoapCall& c) { return ItemsById(c, true); };
  h["getDirs"] = [](TSoapCall& c) { return ItemsById(c, false); };
  h["getRecycleBinItems"] = [](TSoapCall& c) { return Items(c, c.store.RecycleBin(c.account.id)); };
  h["getFavorites"] = [](TSoapCall& c) { return Items(c, Favorites(c)); };
  h["createNewFolder"] = CreateFolder;
  h["renameFile"] = [](TSoapCall& c) { return Rename(c, true, false); };
  h["renameFolder"] = [](TSoapCall& c) { return Rename(c, false, false); };
  h["renameFileEx"] = [](TSoapCall& c) { return Rename(c, true, true); };
  h["renameFolderEx"] = [](TSoapCall& c) { return Rename(c, false, true); };
  h["pasteFilesDirs"] = Paste;
  h["deleteFile"] = [](TSoapCall& c) { return ChangeOne(c, true, &TServiceStore::Trash); };
  h["deleteFolder"] = [](TSoapCall& c) { return ChangeOne(c, false, &TServiceStore::Trash); };
  h["deleteFiles"] = [](TSoapCall& c) { return ChangeMany(c, true, &TServiceStore::Trash); };
  h["deleteFolders"] = [](TSoapCall& c) { return ChangeMany(c, false, &TServiceStore::Trash); };
  h["deleteFileFinal"] = [](TSoapCall& c) {
    // A stored version is deleted as a file of its own.
    if (IsVersionFileId(c.Arg<std::int64_t>(2)))
      return DeleteStoredVersion(c, c.Arg<std::int64_t>(2));
    return ChangeOne(c, true, &TServiceStore::DeleteFinal);
  };
  h["deleteFolderFinal"] = [](TSoapCall& c) {
    return ChangeOne(c, false, &TServiceStore::DeleteFinal);
  };
  h["deleteFilesFinal"] = [](TSoapCall& c) {
    return ChangeMany(c, true, &TServiceStore::DeleteFinal);
  };
  h["restoreFile"] = [](TSoapCall& c) { return ChangeOne(c, true, &TServiceStore::Restore); };
  h["restoreFolder"] = [](TSoapCall& c) { return ChangeOne(c, false, &TServiceStore::Restore); };
  h["restoreFiles"] = [](TSoapCall& c) { return ChangeMany(c, true, &TServiceStore::Restore); };
  h["restoreFolders"] = [](TSoapCall& c) { return ChangeMany(c, false, &TServiceStore::Restore); };
  h["emptyRecycleBin"] = EmptyBin;
  h["addToFavorites"] = [](TSoapCall& c) { return Favorite(c, true); };
  h["removeFromFavorites"] = [](TSoapCall& c) { return Favorite(c, false); };
  h["addToMyAccount"] = AddToMyAccount;
  h["getDirectLink"] = DirectLink;
  h["getFileDownloadLink"] = [](TSoapCall& c) { return FileLink(c, "download"); };
  h["getPreviewLink"] = [](TSoapCall& c) { return FileLink(c, "preview"); };
  h["decodeId"] = [](TSoapCall& c) {
    // Public links carry the plain decimal id; the answer is the id, "/" and
    // the access code, which the stand-in's links do not need.
    const std::string code = c.Arg<std::string>(2);
    // Just digits pass, so a sign or a space is refused too: "42" is answered with "42/", "-42" is
    // not decoded.
    if (code.empty() || code.find_first_not_of("0123456789") != std::string::npos) {
      Refuse("Cannot decode " + code);
    }
    return ToValue(code + "/");
  };
}

}  // namespace vexil
