#include "localization/Translation.h"

#include <mutex>

namespace vexil {
namespace {

struct BuiltInText {
  const char* group;
  const char* key;
  const char* text;
};

// The English texts that the layers below the windows use.
const BuiltInText kEnglish[] = {
    {"Errors", "parentFolderNotFoundInList", "Parent folder not found"},
    {"Errors", "destDirNotFound", "Destination directory not found"},
    {"Errors", "createDestFolder", "Unable to create destination folder"},
    {"Errors", "CopyFile", "Unable to copy file"},
    {"Errors", "CopyFolder", "Unable to copy folder"},
    {"Errors", "moveFile", "Unable to move file"},
    {"Errors", "moveFolder", "Unable to move folder"},
    {"Errors", "RenameFile", "Unable to rename file"},
    {"Errors", "renameFolder", "Unable to rename folder"},
    {"Errors", "DeleteFile", "Unable to delete file"},
    {"Errors", "DeleteFolder", "Unable to delete folder"},
    {"Errors", "sourceFileNotExists", "Source file does not exist"},
    {"Errors", "sourceFolderNotExists", "Source folder does not exist"},
    {"Errors", "FileExists", "Such file already exists"},
    {"Errors", "folderExists", "Such folder already exists"},
    {"Errors", "fileBusy", "File in use"},
    {"Errors", "calculateMD5", "Unable to calculate MD5"},
    {"Errors", "calculateSha1", "Unable to calculate sha1"},
    {"Errors", "getFolderContent", "Unable to get folder content"},
    {"Errors", "deleteItemFromFavorites1", "Unable to delete"},
    {"Errors", "overwriteExistingFile", "Unable to overwrite existing file"},
    {"Errors", "cantCreateTempDir",
     "Can't create dir or temp file in system temp direcotory or in"},
    {"Errors", "OpenFile", "Error while opening file"},
    {"Errors", "openMissingFile", "Unable to open downloaded file. The file is missing"},
    {"Errors", "FileNotFound", "File not found"},
    {"Errors", "spaceNotEnough", "Not enough free space on the disk"},
    {"Errors", "spaceNotEnoughOnSite", "Not enough free space in your account"},
    {"Errors", "spaceNotEnoughQueue",
     "Not enough free space on the disk to download all files from your web-account. Change the "
     "location of your %s folder or clear the space on the selected disk to download files."},
    {"Errors", "spaceNotEnoughOnSiteQueue",
     "Not enough free space in your account to upload all files that have been added to %s "
     "folder. Try out to decrease the number of files/folders you wish to upload or clear the "
     "Recycle folder in your account. Do you want to open Recycle Bin?"},
    {"Errors", "spaceNotEnoughOnSiteQueue2",
     "All files that have been added to %s folder require more free space in your account. "
     "Upgrade to Premium to get more space."},
    {"Errors", "limitExceeded", "Files limit exceeded in the directory"},
    {"Errors", "foldersLimitExceeded",
     "Max folders count reached. You allowed to create no more than 10000 folders"},
    {"Errors", "uploadFileLarge", "File size is too large"},
    {"Errors", "downloadOwnBigFiles1", "Files from your account bigger than"},
    {"Errors", "downloadBigFiles2", "can be directly downloaded with Premium account only."},
    {"Errors", "incorrectLoginOrPassword", "The Login and/or Password did not match our records"},
    {"Errors", "verifyEmailExt",
     "Verify your e-mail address to access your account.\r\nA confirmation letter with "
     "instructions was sent to %s"},
    {"Errors", "Execute", "Unable to execute"},
    {"Errors", "saveToDBs", "Unable to save items to DB"},
    {"Errors", "unableToCreateTable", "Unable to create table"},
    {"Errors", "copyItemsOnSite", "Unable to copy item(s) on server"},
    {"Errors", "moveItemsOnSite", "Unable to move item(s) on server"},
    {"Infos", "accountInactive_",
     "Your %s account is no longer active. You can reactivate it by signing in through your "
     "browser"},
    {"Infos", "accountBanned",
     "Sorry, but this e-mail address has been banned. Please look at the Terms of Use"},
    {"ServerMessages", "specifyEmailAsLogin", "You should specify email as your login"},
    {"ServerMessages", "userExists", "User already exists"},
    {"SyncTranslation", "folderNotFound", "Folder not found"},
    {"Common", "logSendStart", "Session log sending..."},
    {"Common", "logSended", "Session log processing has been finished with result"},
    {"Common", "flagCantBeEmpty", "Flag can't be empty"},
    {"Common", "file1", "File"},
    {"Captions", "Error", "Error"},
    {"Captions", "openFileErr", "Open file error"},
    {"Captions", "openMissingFileErr", "File is missing"},
};

}  // namespace

TTranslation::TTranslation() {
  LoadDefault();
  SetTextTable(this);
}

TTranslation::~TTranslation() {
  SetTextTable(nullptr);
}

bool TTranslation::Load(const std::string& path) {
  if (path.empty()) {
    LoadDefault();
    return true;
  }
  // Language files arrive with the localization subsystem.
  return false;
}

void TTranslation::LoadDefault() {
  std::map<Key, std::string, std::less<>> texts;
  for (const auto& t : kEnglish) texts[{t.group, t.key}] = t.text;
  std::unique_lock lock(mutex_);
  texts_.swap(texts);
}

std::string TTranslation::Text(std::string_view group, std::string_view key) const {
  std::shared_lock lock(mutex_);
  const auto it = texts_.find(Key(group, key));
  return it == texts_.end() ? std::string() : it->second;
}

void TTranslation::SetText(const std::string& group, const std::string& key,
                           const std::string& text) {
  std::unique_lock lock(mutex_);
  texts_[{group, key}] = text;
}

}  // namespace vexil
