/*
 * Builds an XML document of translated menu captions and saves it to disk. SetMenuLang only
 * derives the target name and hands over to SetMenuLangXML, which walks the caption table in order
 * and adds one child element per caption under the root. A failure ends in the log and is not
 * reported to the caller.
 */
#include "explorer/MenuLang.h"

#include <pugixml.hpp>

#include <filesystem>
#include <utility>

#include "foundation/CatchAndLog.h"
#include "foundation/Constants.h"
#include "foundation/Format.h"
#include "foundation/TextTable.h"

namespace vexil {
namespace {

namespace fs = std::filesystem;

// The file's elements in their order, each with the text-table entry of
// its caption.
constexpr std::pair<const char*, std::pair<const char*, const char*>> kCaptions[] = {
    {"CopyTo", {"SyncMenuLang", "CopyTo"}},
    {"Syncfolder", {"SyncMenuLang", "SyncFolder"}},
    {"CopyUrlToClip", {"SyncMenuLang", "CopyUrlToClip"}},
    {"GetLink", {"SyncMenuLang", "GetLink"}},
    {"PremiumFeatures", {"SyncMenuLang", "Get100GB"}},
    {"Help", {"SyncMenuLang", "Help"}},
    {"Properties", {"SyncMenuLang", "Properties"}},
    {"Share", {"SyncMenuLang", "SharingSecurity"}},
    {"SyncAsExternal", {"SyncMenuLang", "SyncAsExternal"}},
    {"Retry", {"TaskForm", "miRestart"}},
    {"FileVersions", {"SyncMenuLang", "FileVersions"}},
};

}  // namespace

void SetMenuLang(const std::string& FileName, const TLanguage* /*Lang*/) {
  // Only the last extension is exchanged: "/u/MenuLang.lng" becomes "/u/MenuLang.xlng", in the
  // same folder.
  SetMenuLangXML(fs::path(FileName).replace_extension(".xlng").string());
}

void SetMenuLangXML(const std::string& FileName) {
  try {
    fs::create_directories(fs::path(FileName).parent_path());
    pugi::xml_document doc;
    pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "utf-8";
    pugi::xml_node root = doc.append_child("MenuLang");
    for (const auto& [element, text] : kCaptions) {
      std::string caption = TranslatedText(text.first, text.second);
      // This caption alone goes through Format, which receives the product name; the others are
      // written as looked up.
      if (std::string_view(element) == "CopyTo") caption = Format(caption, {kProductName});
      root.append_child(element).text().set(caption.c_str());
    }
    // save_file reports failure by its result, so it is turned into an exception to reach the same
    // log entry as the other failures.
    if (!doc.save_file(FileName.c_str(), "    ", pugi::format_default, pugi::encoding_utf8)) {
      throw std::runtime_error("cannot write " + FileName);
    }
  } catch (...) {
    LogCurrentException("SetMenuLangXML");
  }
}

}  // namespace vexil
