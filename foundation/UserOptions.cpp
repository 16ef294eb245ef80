/*
 * Loads and saves the user's settings as an XML file with one element per value, grouped in
 * sections. A single table, built by TUserOptionsFormat::Values, pairs each element with a
 * function that writes it and one that reads it back, both bound to the live options object; Read
 * and Write walk that table section by section. The constructor sets the defaults, Load lays the
 * start parameters and then the file over them, and Save writes everything back. Errors in Load
 * and Save are logged and not passed on, and one bad value does not stop the others from loading.
 */
#include "foundation/UserOptions.h"

#include <pugixml.hpp>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <filesystem>
#include <functional>
#include <sstream>
#include <vector>

#include "foundation/AppRegistry.h"
#include "foundation/CaseFold.h"
#include "foundation/CatchAndLog.h"
#include "foundation/DataProtector.h"
#include "foundation/Desktop.h"
#include "foundation/Exceptions.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/MyProcCredentials.h"
#include "foundation/MyProcSystem.h"
#include "platform/Folders.h"
#include "platform/PrivateFile.h"

namespace vexil {
namespace fs = std::filesystem;

namespace {

// Belongs to the whole process and not to one TUserOptions, yet it is saved and loaded with the
// options and reset by their constructor.
std::atomic<bool> g_uploaderLoggedIn{false};

// Used for writing only: Load takes the document element whatever its name.
constexpr const char* kRootElement = "XMLOptions";
// The order in which sections are written and read. A value whose section is not listed here would
// be neither saved nor loaded.
constexpr const char* kSections[] = {"Options",        "GeneralOptions",  "ProxyOptions",
                                     "UploadOptions",  "DownloadOptions", "SyncOptions",
                                     "LanguageOptions"};
// Pairs of elements read in the other order than they are written.
constexpr std::pair<const char*, const char*> kReadBefore[] = {
    {"RetriesNumber", "RetryDelay"}, {"HandleScreenshots", "MinimizeOnStartup"}};

std::string BoolText(bool value) {
  // ParseBool takes any non-zero number as true, so "-1" reads back as true.
  return value ? "-1" : "0";
}

// Any non-zero number or "True" is true; everything else is false.
bool ParseBool(const std::string& text) {
  long long number = 0;
  const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), number);
  // The number must fill the whole text: "-1" is true and "0" false, while "1x" falls through to
  // the comparison with "True" and is false. A number too large for long long ends as false in the
  // same way.
  if (failed == std::errc() && end == text.data() + text.size()) return number != 0;
  return CaseFold(text) == CaseFold("True");
}

// A strict decimal number that fits N; raises for anything else.
template <class N>
N ParseNumber(const std::string& text) {
  N number = 0;
  const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), number);
  // from_chars skips no blanks and takes no plus sign, so "80" reads as 80, while "80 ", " 80" and
  // "+80" raise, as does a number beyond the range of N.
  if (text.empty() || failed != std::errc() || end != text.data() + text.size()) {
    throw TMyException("'" + text + "' is not a valid integer value");
  }
  return number;
}

// One saved value: where the file keeps it, its text, and how a text is
// read back (raising for a bad one).
struct TOptionValue {
  // The pointers are kept as given, without a copy, so they must point to text that outlives the
  // entry, such as literals.
  const char* section;
  const char* element;
  // Both functions refer to fields of the options object, so an entry must not be used after that
  // object is gone.
  std::function<std::string()> write;
  std::function<void(const std::string&)> read;
};

// ParseBool does not raise, so an unreadable text sets the value to false instead of leaving the
// default.
TOptionValue Bool(const char* section, const char* element, bool& value) {
  return {section, element, [&value] { return BoolText(value); },
          [&value](const std::string& text) { value = ParseBool(text); }};
}

template <class N>
TOptionValue Number(const char* section, const char* element, N& value) {
  // The assignment comes after the parse: a text that raises leaves the value as it was.
  return {section, element, [&value] { return std::to_string(value); },
          [&value](const std::string& text) { value = ParseNumber<N>(text); }};
}

template <class E>
TOptionValue Enum(const char* section, const char* element, E& value, E last) {
  return {section, element, [&value] { return std::to_string(static_cast<int>(value)); },
          [&value, last](const std::string& text) {
            const int ordinal = ParseNumber<int>(text);
            // Checked before the cast, so that no ordinal outside the enumeration gets in. With a
            // last ordinal of 2, "2" is taken, while "3" and "-1" raise and keep the old value.
            if (ordinal < 0 || ordinal > static_cast<int>(last)) {
              throw TMyException("'" + text + "' is out of range");
            }
            value = static_cast<E>(ordinal);
          }};
}

TOptionValue Text(const char* section, const char* element, std::string& value) {
  return {section, element, [&value] { return value; },
          [&value](const std::string& text) { value = text; }};
}

// A stored proxy password: protected for this user; one protected for
// another user or machine counts as none, one stored in clear is taken and
// protected by the next save.
std::string ReadProtected(const std::string& stored) {
  const auto unprotected = UnprotectForUser(stored);
  // Each status is handled here without raising, so an undecryptable password clears the option
  // instead of being logged as a bad value.
  switch (unprotected.status) {
    case TDataProtector::TUnprotectStatus::Unprotected:
      return unprotected.text;
    case TDataProtector::TUnprotectStatus::Plain:
      return stored;
    case TDataProtector::TUnprotectStatus::Undecryptable:
      break;
  }
  return {};
}

// The remembered password is the credential the service accepts: stored in
// its machine-bound form and protected for this user, so that a copy of the
// file signs nobody in. A legacy value (the bound form alone) still reads,
// and the next save protects it; one bound to another machine is none.
std::string ReadRememberedPassword(const std::string& stored) {
  const auto unprotected = UnprotectForUser(stored);
  if (unprotected.status == TDataProtector::TUnprotectStatus::Undecryptable) return {};
  // Either way bound now holds the machine-bound form, with the user's protection removed if there
  // was any.
  const std::string bound = unprotected.status == TDataProtector::TUnprotectStatus::Unprotected
                                ? unprotected.text
                                : stored;
  bool boundHere = false;
  // DecodePwd reports through boundHere whether the value belongs to this machine; its result is
  // used only then.
  const std::string password = TMyProc::DecodePwd(bound, true, &boundHere);
  return boundHere ? password : std::string();
}

// Moves a damaged file to the first free "<name>.bad[.n]" beside it.
void SetAside(const fs::path& file) {
  fs::path target = file.string() + ".bad";
  // The numbering starts at 2 because the plain ".bad" counts as the first: options.xml.bad, then
  // options.xml.bad.2, then options.xml.bad.3. Earlier damaged files are thus kept.
  for (int n = 2; fs::exists(target); ++n) {
    target = file.string() + ".bad." + std::to_string(n);
  }
  fs::rename(file, target);
}

std::string DocumentsFolder() {
  std::string folder = KnownFolderPath(KnownFolder::Documents);
  // The folder always ends in "/"; an empty answer becomes "/" alone.
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

bool ReadAutorun() {
  return CatchAndLog("TUserOptions.Create", false, [] {
    const TDesktop* desktop = gDesktop.Get();
    // Without a desktop or its registry, autorun counts as off.
    return desktop && desktop->Registry && desktop->Registry->GetAutorun();
  });
}

}  // namespace

bool AccountUploaderLoggedIn() {
  return g_uploaderLoggedIn.load();
}

void SetAccountUploaderLoggedIn(bool value) {
  g_uploaderLoggedIn.store(value);
}

// The layout of options.xml: every saved value in file order.
struct TUserOptionsFormat {
  // Builds a new table on each call, with references into o. A new setting needs one entry here to
  // be both saved and loaded; its place decides where it stands in its section.
  static std::vector<TOptionValue> Values(TUserOptions& o) {
    auto& g = o.General;
    auto& p = o.Proxy;
    auto& u = o.Upload;
    auto& d = o.Download;
    constexpr auto kLastStart = TStartDownload::sdManually;
    auto& s = o.Sync;
    const char* O = "Options";
    const char* G = "GeneralOptions";
    const char* P = "ProxyOptions";
    const char* U = "UploadOptions";
    const char* D = "DownloadOptions";
    const char* S = "SyncOptions";
    std::vector<TOptionValue> values = {
        {O, "Login", [&o] { return TMyProc::EncodePwd(o.Login, false); },
         [&o](const std::string& text) {
           // A login already set, such as the one Load takes from the start parameters, wins over
           // the saved one.
           if (o.Login.empty()) o.Login = TMyProc::DecodePwd(text, false);
         }},
        {O, "Password", [&o] { return ProtectForUser(TMyProc::EncodePwd(o.Password, true)); },
         [&o](const std::string& text) {
           // As with the login, a password already set is kept and the stored one is not even
           // decoded.
           if (o.Password.empty()) o.Password = ReadRememberedPassword(text);
         }},
        Bool(O, "RememberMe", o.RememberMe),
        {O, "UploaderLoggedIn", [] { return BoolText(AccountUploaderLoggedIn()); },
         [](const std::string& text) { SetAccountUploaderLoggedIn(ParseBool(text)); }},
        Bool(O, "NewSyncOnStartup", o.NewSyncOnStartup),
        Bool(O, "NewSearchedMediaOnStartup", o.NewSearchedMediaOnStartup),
        {O, "computerName", [&o] { return o.FComputerName.Get(); },
         [&o](const std::string& text) { o.SetComputerName(text); }},
        // Read as true whenever the section has values (see Load).
        {O, "FirstUploadDone", [&o] { return BoolText(o.FirstUploadDone); },
         [](const std::string&) {}},

        Bool(G, "AutoLogin", g.AutoLogin),
        Bool(G, "MinimizeToTray", g.MinimizeToTray),
        Bool(G, "ShowBalloonHint", g.ShowBalloonHint),
        Bool(G, "RunOnWinStartup", g.RunOnWinStartup),
        Bool(G, "UseSSL", g.UseSSL),
        Bool(G, "MinimizeOnStartup", g.MinimizeOnStartup),
        Bool(G, "OpenFolderOnStartup", g.OpenFolderOnStartup),
        Bool(G, "HandleScreenshots", g.HandleScreenshots),

        Bool(P, "UseProxy", p.UseProxy),
        Bool(P, "UseIESettings", p.UseIESettings),
        Text(P, "Server", p.Server),
        Number(P, "Port", p.Port),
        Text(P, "User", p.User),
        {P, "Password", [&p] { return p.Password.empty() ? "" : ProtectForUser(p.Password); },
         [&p](const std::string& text) { p.Password = ReadProtected(text); }},
        Bool(P, "Authenticate", p.Authenticate),

        // Uploads and downloads follow: see TransferValues.
        Number(S, "SyncJobsCount", s.SyncJobsCount),
        Number(S, "AnalyzeJobsCount", s.AnalyzeJobsCount),
        Number(S, "RepeatAnalyze", s.RepeatAnalyze),
        Bool(S, "AutomaticSync", s.AutomaticSync),
        Enum(S, "DeleteOnLocal", s.DeleteOnLocal, TSyncDeleteLocal::sdlRestore),

        Text("LanguageOptions", "Current", o.Language->Current),
    };
    // This compares pointers, not texts. It works because every sync entry was given the same S;
    // an entry made with its own "SyncOptions" literal might not be found. The iterator stays
    // valid only while values does not change before the insert below.
    const auto syncValues = std::find_if(values.begin(), values.end(),
                                         [&](const TOptionValue& v) { return v.section == S; });
    // Uploads have no folder value of their own, hence the empty list; downloads pass
    // DefaultDirectory.
    auto transfers = TransferValues(U, u, {}, Number(U, "SegmentSize", u.segmentSize),
                                    Enum(U, "StartUpload", u.StartUpload, kLastStart));
    const auto downloads = TransferValues(D, d, {Text(D, "DefaultDirectory", d.DefaultDirectory)},
                                          Number(D, "DataToDisk", d.DataToDisk),
                                          Enum(D, "StartDownload", d.StartDownload, kLastStart));
    transfers.insert(transfers.end(), downloads.begin(), downloads.end());
    // Puts both groups in front of the first sync value, which gives the order proxy, uploads,
    // downloads, sync, language.
    values.insert(syncValues, transfers.begin(), transfers.end());
    return values;
  }

  // The values that uploads and downloads share, with the folder values after
  // the segment count and their own size and start values.
  template <class T>
  static std::vector<TOptionValue> TransferValues(const char* x, T& t,
                                                  std::vector<TOptionValue> folder,
                                                  TOptionValue size, TOptionValue start) {
    // Serves both option types, which therefore must have the fields named here. x becomes the
    // section of each entry and is kept as a pointer.
    std::vector<TOptionValue> values = {Bool(x, "AutoParams", t.AutoParams),
                                        Number(x, "JobsCount", t.JobsCount),
                                        Number(x, "SegmentsCount", t.SegmentsCount)};
    values.insert(values.end(), folder.begin(), folder.end());
    values.insert(
        values.end(),
        {Number(x, "RetryDelay", t.RetryDelay), Number(x, "RetriesNumber", t.RetriesNumber),
         std::move(size), Enum(x, "CreateSubDirs", t.CreateSubDirs, TCreateSubDirs::csdNo),
         Enum(x, "IfFileExists", t.IfFileExists, TIfFileExists::ifeAsk),
         Bool(x, "ToLimitSpeed", t.ToLimitSpeed), Number(x, "MaxSpeed", t.MaxSpeed),
         std::move(start), Bool(x, "AlwaysDirRequest", t.AlwaysDirRequest)});
    return values;
  }

  // The values of one section in the order they are read.
  static std::vector<TOptionValue> ReadOrder(std::vector<TOptionValue> values,
                                             const std::string& section) {
    std::vector<TOptionValue> ordered;
    for (auto& value : values) {
      // The section is compared as text here, and matching entries are moved out of the local copy
      // of the table.
      if (value.section == section) ordered.push_back(std::move(value));
    }
    const auto at = [&](const char* element) {
      return std::find_if(ordered.begin(), ordered.end(),
                          [&](const TOptionValue& v) { return std::string(v.element) == element; });
    };
    for (const auto& [first, second] : kReadBefore) {
      // A pair is left alone when the section lacks either element or already has them in the
      // wanted order.
      auto from = at(first);
      auto to = at(second);
      if (from != ordered.end() && to != ordered.end() && from > to) {
        // Moves one entry forward and shifts those between back by one. In GeneralOptions,
        // MinimizeOnStartup, OpenFolderOnStartup, HandleScreenshots becomes HandleScreenshots,
        // MinimizeOnStartup, OpenFolderOnStartup, so the entry in the middle keeps its place after
        // MinimizeOnStartup.
        std::rotate(to, from, from + 1);
      }
    }
    return ordered;
  }

  static void Read(TUserOptions& o, const pugi::xml_node& root) {
    for (const char* section : kSections) {
      const pugi::xml_node node = root.child(section);
      // A section that is missing or holds no elements is skipped whole, which also leaves
      // FirstUploadDone untouched.
      if (!node.find_child(
              [](const pugi::xml_node& n) { return n.type() == pugi::node_element; })) {
        continue;
      }
      if (std::string(section) == "Options") o.FirstUploadDone = true;
      // The table is built anew for each section because ReadOrder moves entries out of the one it
      // is given.
      for (const TOptionValue& value : ReadOrder(Values(o), section)) {
        const std::string text = node.child(value.element).text().get();
        // A missing or empty element keeps the value o already has; DefaultDirectory, for example,
        // stays the documents folder.
        if (text.empty()) continue;
        // Caught per value: a bad Port is logged as "ProxyOptions.Port" and the next element is
        // still read.
        try {
          value.read(text);
        } catch (...) {
          LogCaught("TUserOptions.Load", std::string(section) + "." + value.element);
        }
      }
    }
  }

  static std::string Write(TUserOptions& o) {
    pugi::xml_document document;
    // The declaration has to be the first node of the document, so it is added before the root.
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    pugi::xml_node root = document.append_child(kRootElement);
    const std::vector<TOptionValue> values = Values(o);
    for (const char* section : kSections) {
      // The section element is made even when no value belongs to it.
      pugi::xml_node node = root.append_child(section);
      for (const TOptionValue& value : values) {
        if (value.section == std::string(section)) {
          node.append_child(value.element).text().set(value.write().c_str());
        }
      }
    }
    std::ostringstream out;
    document.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return out.str();
  }
};

TUserOptions::TUserOptions() : Language(std::make_unique<TLanguageOptions>()) {
  // Without a desktop Path stays as it was initialized, and Load and Save use it in that state.
  if (const TDesktop* desktop = gDesktop.Get()) Path = desktop->Path.userDir;
  // Must precede the two lines below, which copy it as the starting folder of downloads and
  // uploads.
  Download.DefaultDirectory = DocumentsFolder();
  Download.currentDirectory = Download.DefaultDirectory;
  Upload.currentDirectory = Download.DefaultDirectory;
  // Only a default: a RunOnWinStartup value in the file replaces it in Load.
  General.RunOnWinStartup = ReadAutorun();
  Language->LoadList();
  SetAccountUploaderLoggedIn(false);
}

TUserOptions::~TUserOptions() = default;

void TUserOptions::SetComputerName(const std::string& Value) {
  try {
    FComputerName = Value;
    if (const TDesktop* desktop = gDesktop.Get()) {
      // Joins name and volume value with "||": "PC1" and "ab" give "PC1||ab". Without a desktop
      // the extended name keeps its former value.
      FComputerNameExt = Value + "||" + desktop->volumeSNMD5;
    }
  } catch (...) {
    LogCaught("TUserOptions.SetComputerName");
  }
}

void TUserOptions::Load() {
  try {
    if (const TDesktop* desktop = gDesktop.Get()) {
      // These come before the file is read, because the file's login and password are taken only
      // where these are empty.
      Login = desktop->Params.login;
      Password = desktop->Params.password;
      SyncFolder = desktop->Params.syncFolder;
    }
    const fs::path file = fs::path(Path) / FileName;
    // No file yet: the defaults and start parameters stand, and the proxy step below is skipped.
    if (!fs::exists(file)) return;
    // An inner block of its own, so that a failed read is logged and the proxy step still runs
    // with the values in hand.
    try {
      pugi::xml_document document;
      const pugi::xml_parse_result parsed = document.load_file(file.c_str());
      if (!parsed) {
        // Moved away before raising, so that the next Save does not overwrite the damaged file.
        SetAside(file);
        throw TMyException(std::string("Damaged settings file set aside: ") + parsed.description());
      }
      TUserOptionsFormat::Read(*this, document.document_element());
    } catch (...) {
      LogCaught("TUserOptions.Load");
    }
    // Runs after the read because both flags may come from the file.
    if (Proxy.UseProxy && Proxy.UseIESettings) TMyProc::SetProxy(Proxy);
  } catch (...) {
    LogCaught("TUserOptions.Load");
  }
}

void TUserOptions::Save() {
  // Lets one Save at a time build and write the file.
  std::lock_guard guard(csFile);
  try {
    // The whole text is built before the disk is touched, so a value that fails to write leaves
    // the existing file as it is.
    const std::string content = TUserOptionsFormat::Write(*this);
    // The folder has to exist before the file can be written into it.
    MakePrivateFolder(Path);
    WritePrivateFile(fs::path(Path) / FileName, content);
  } catch (...) {
    LogCaught("TUserOptions.Save");
  }
}

}  // namespace vexil
