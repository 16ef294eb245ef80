// A class's member functions are defined in the library of the folder whose
// header declares the class: whoever opens the header of a behaviour finds
// its body in the same folder. An operation of a higher layer on a lower
// class is a free function declared beside its body.

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ArchiveSymbols.h"
#include "LibraryFiles.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;

// Folder and archive of each library, from "folder=archive|...".
std::map<std::string, std::string> Libraries(const std::string& text) {
  std::map<std::string, std::string> libraries;
  for (const std::string& library : Split(text, '|')) {
    const std::size_t equals = library.find('=');
    if (equals != std::string::npos) {
      libraries[library.substr(0, equals)] = library.substr(equals + 1);
    }
  }
  return libraries;
}

// The text with its comments blanked out (a "//" inside a string cuts the
// rest of its line, which names no class).
std::string WithoutComments(const std::string& text) {
  std::string out = text;
  for (std::size_t i = 0; i + 1 < out.size(); ++i) {
    if (out[i] == '/' && out[i + 1] == '/') {
      while (i < out.size() && out[i] != '\n') out[i++] = ' ';
    } else if (out[i] == '/' && out[i + 1] == '*') {
      const std::size_t close = out.find("*/", i + 2);
      const std::size_t end = close == std::string::npos ? out.size() : close + 2;
      for (; i < end; ++i) {
        if (out[i] != '\n') out[i] = ' ';
      }
    }
  }
  return out;
}

bool IsWordChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// The names of the classes and structs a header defines with a body (not
// their forward declarations, friends or enumerations).
std::vector<std::string> DefinedClasses(const std::string& header) {
  // From a "class" or "struct" keyword: the name, then the base list if
  // any, then the body's brace, within a few lines.
  static const std::regex kClass(
      R"(^(?:class|struct)\s+([A-Za-z_]\w*)\s*(?:final\s*)?(?::[^;{}]*)?\{)");
  constexpr std::size_t kWindow = 600;
  std::vector<std::string> names;
  const std::string text = WithoutComments(header);
  for (const std::string keyword : {"class", "struct"}) {
    for (std::size_t at = text.find(keyword); at != std::string::npos;
         at = text.find(keyword, at + 1)) {
      const std::size_t after = at + keyword.size();
      if ((at > 0 && IsWordChar(text[at - 1])) || after >= text.size() || IsWordChar(text[after]))
        continue;
      // "enum class" names an enumeration.
      std::size_t word = at;
      while (word > 0 && std::isspace(static_cast<unsigned char>(text[word - 1])) != 0) --word;
      if (word >= 4 && text.compare(word - 4, 4, "enum") == 0 &&
          (word == 4 || !IsWordChar(text[word - 5])))
        continue;
      const std::string window = text.substr(at, kWindow);
      std::smatch match;
      if (std::regex_search(window, match, kClass, std::regex_constants::match_continuous))
        names.push_back(match[1].str());
    }
  }
  return names;
}

// For each class name, the library folders whose headers define it, with
// the header. A tests/ folder holds no library code: its doubles of a
// class give the name no home.
using TClassHomes = std::map<std::string, std::map<std::string, std::string>>;

TClassHomes ClassHomes(const fs::path& root, const std::map<std::string, std::string>& libraries) {
  TClassHomes homes;
  for (const auto& [folder, archive] : libraries) {
    ForEachLibraryFile(root / folder, [&](const fs::path& file) {
      if (file.extension() != ".h") return;
      std::ifstream in(file);
      std::stringstream text;
      text << in.rdbuf();
      for (const std::string& name : DefinedClasses(text.str())) {
        homes[name].emplace(folder, fs::relative(file, root).string());
      }
    });
  }
  return homes;
}

// The class of a demangled member symbol "vexil::TName::...", empty for any
// other symbol (a free function, a template's instance, another namespace).
std::string ClassOf(const std::string& symbol) {
  static const std::string kNamespace = "vexil::";
  if (symbol.rfind(kNamespace, 0) != 0) return "";
  std::size_t end = kNamespace.size();
  while (end < symbol.size() && IsWordChar(symbol[end])) ++end;
  if (end == kNamespace.size() || symbol.compare(end, 2, "::") != 0) return "";
  return symbol.substr(kNamespace.size(), end - kNamespace.size());
}

// One text per member function defined strongly (nm's T) in the archive of
// another folder than those whose headers define its class, naming the
// member, the folder that defines it and the class's folders. A lambda's
// body lives where its member does, so only the members are counted.
std::vector<std::string> MisplacedMembers(const fs::path& root,
                                          const std::map<std::string, std::string>& libraries,
                                          std::size_t* listed = nullptr) {
  const TClassHomes homes = ClassHomes(root, libraries);
  std::map<std::string, std::string> folderOf;
  std::vector<std::string> archives;
  for (const auto& [folder, archive] : libraries) {
    folderOf[archive] = folder;
    archives.push_back(archive);
  }
  const std::vector<TDefinedSymbol> symbols = DefinedSymbols(archives, true);
  if (listed != nullptr) *listed = symbols.size();
  std::vector<std::string> faults;
  std::set<std::string> named;
  for (const TDefinedSymbol& symbol : symbols) {
    if (symbol.type != 'T' || symbol.name.find("{lambda") != std::string::npos) continue;
    const std::string name = ClassOf(symbol.name);
    const auto home = homes.find(name);
    if (home == homes.end()) continue;
    const std::string& folder = folderOf[symbol.archive];
    if (home->second.contains(folder) || !named.insert(symbol.name).second) continue;
    std::string fault = symbol.name + " is defined in " + folder + "/ (" + Base(symbol.archive) +
                        "(" + symbol.object + ")), but " + name + " is declared in";
    for (const auto& [declaring, header] : home->second) {
      fault += " " + declaring + "/ (" + header + ")";
    }
    faults.push_back(fault);
  }
  return faults;
}

TEST(MemberHomes, TheHeadersOfTheLibrariesGiveEachClassItsFolders) {
  const TClassHomes homes = ClassHomes(VEXIL_MEMBER_FIXTURE_DIR, Libraries(VEXIL_MEMBER_FIXTURE));
  ASSERT_TRUE(homes.contains("TRecordFixture"));
  EXPECT_EQ(homes.at("TRecordFixture"),
            (std::map<std::string, std::string>{{"low", "low/Record.h"}}))
      << "the double of high/tests/ is no home";
  ASSERT_TRUE(homes.contains("TTwinFixture"));
  EXPECT_EQ(homes.at("TTwinFixture").size(), 2u);
  EXPECT_EQ(DefinedClasses("class TAhead;\nfriend class TFriend;\nenum class TKind : int { a };\n"
                           "template <class T>\nclass TList\n    : public TBase<T> {};\n"
                           "// class TCommented {\nstruct TPlain final {};"),
            (std::vector<std::string>{"TList", "TPlain"}));
}

TEST(MemberHomes, AMemberDefinedInAnotherFolderThanItsClassIsNamedWithBoth) {
  std::size_t listed = 0;
  const std::vector<std::string> faults =
      MisplacedMembers(VEXIL_MEMBER_FIXTURE_DIR, Libraries(VEXIL_MEMBER_FIXTURE), &listed);
  ASSERT_GT(listed, 0u) << "nm listed nothing";
  // The row member is at home, the inline one weak, the twin's member in a
  // folder that declares the name too.
  ASSERT_EQ(faults.size(), 1u) << ::testing::PrintToString(faults);
  EXPECT_EQ(faults[0].rfind("vexil::TRecordFixture::Work() is defined in high/ (", 0), 0u)
      << faults[0];
  EXPECT_NE(faults[0].find("(RecordWork.cpp.o)"), std::string::npos) << faults[0];
  EXPECT_NE(faults[0].find("TRecordFixture is declared in low/ (low/Record.h)"), std::string::npos)
      << faults[0];
}

// The libraries as CMake lists them: "folder=archive|...".
TEST(MemberHomes, EveryMemberOfTheProgramsLibrariesIsDefinedInItsClassFolder) {
  std::size_t listed = 0;
  const std::vector<std::string> faults =
      MisplacedMembers(VEXIL_SOURCE_DIR, Libraries(VEXIL_LIBRARY_ARCHIVES), &listed);
  ASSERT_GT(listed, 0u) << "nm listed nothing";
  for (const std::string& fault : faults) ADD_FAILURE() << fault;
}

}  // namespace
}  // namespace vexil::test
