/*
 * Lets an account read, check and change its settings from a fixed catalogue. The catalogue
 * supplies the defaults and the permitted values, and the config table holds only what an account
 * has applied. Reading goes group by group and puts a stored value, where there is one, over the
 * default. Writing runs every sent setting through the same check that can be asked for alone, and
 * stores them only if none is refused.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "localservice/SoapCall.h"

namespace vexil {
namespace {

// The account settings the service offers, with their defaults.
struct TSettingSpec {
  std::int32_t id;
  std::int32_t groupId;
  const char* name;
  const char* title;
  const char* type;
  // Closed list that Problems compares with exactly: "true" passes for a boolean, "TRUE" does not.
  std::vector<std::string> possibleValues;
  const char* value;
};

// The list is built on the first call and not changed afterwards, so the pointers SpecOf returns
// into it stay valid.
const std::vector<TSettingSpec>& Catalog() {
  static const std::vector<TSettingSpec> specs = {
      {1, 1, "language", "Language", "select", {"en", "de", "fr", "es"}, "en"},
      {2,
       1,
       "emailOnShare",
       "E-mail me when something is shared with me",
       "boolean",
       {"true", "false"},
       "true"},
      {3,
       2,
       "publicSearch",
       "Show my public files in searches",
       "boolean",
       {"true", "false"},
       "false"},
  };
  return specs;
}

const settingsGroup kGroups[] = {
    {1, std::string("general"), std::string("General")},
    {2, std::string("privacy"), std::string("Privacy")},
};

const TSettingSpec* SpecOf(std::int32_t id) {
  for (const TSettingSpec& spec : Catalog()) {
    if (spec.id == id) return &spec;
  }
  return nullptr;
}

// The key joins account and setting: setting 2 of account 7 is "setting.7.2". Apply must build the
// same key, or stored values would no longer be found.
std::string ValueOf(TSoapCall& call, const TSettingSpec& spec) {
  const auto rows = call.store.Db().Query(
      "SELECT value FROM config WHERE name=?",
      {"setting." + std::to_string(call.account.id) + "." + std::to_string(spec.id)});
  return rows.empty() ? spec.value : rows[0].Text(0);
}

userSettings GroupSettings(TSoapCall& call, std::int32_t groupId) {
  userSettings out;
  for (const settingsGroup& group : kGroups) {
    if (group.groupId == groupId) out.settingsGroup = group;
  }
  if (!out.settingsGroup) Refuse("No settings group " + std::to_string(groupId));
  // The optional array has to exist before the loop appends to it through the arrow.
  out.settings.emplace();
  for (const TSettingSpec& spec : Catalog()) {
    if (spec.groupId != groupId) continue;
    userSetting setting;
    setting.editable = true;
    setting.id = spec.id;
    setting.name = spec.name;
    setting.possibleValues = spec.possibleValues;
    setting.title = spec.title;
    setting.type = spec.type;
    setting.value = ValueOf(call, spec);
    out.settings->push_back(std::move(setting));
  }
  return out;
}

// What is wrong with the settings sent; empty when all may be applied.
stringArray Problems(const userSettings& sent) {
  stringArray problems;
  for (const userSetting& setting : sent.settings.value_or(Array_Of_userSetting{})) {
    const TSettingSpec* spec = SpecOf(setting.id);
    // A setting sent without a value counts as "", which no catalogue entry permits, so it is
    // reported as invalid.
    const std::string value = setting.value.value_or("");
    if (!spec) {
      problems.push_back("Unknown setting " + std::to_string(setting.id));
    } else if (std::find(spec->possibleValues.begin(), spec->possibleValues.end(), value) ==
               spec->possibleValues.end()) {
      problems.push_back("Invalid value for " + std::string(spec->name) + ": " + value);
    }
  }
  return problems;
}

TSoapValue Apply(TSoapCall& call) {
  const auto sent = call.Arg<userSettings>(2);
  const stringArray problems = Problems(sent);
  // Returning before the loop keeps one bad entry from leaving the others half applied.
  if (!problems.empty()) return ToValue(problems);
  for (const userSetting& setting : sent.settings.value_or(Array_Of_userSetting{})) {
    // The upsert replaces an earlier value of the same key, so if an id is sent twice the later
    // value stays.
    call.store.Db().Exec(
        "INSERT INTO config VALUES (?,?) ON CONFLICT DO UPDATE SET value=excluded.value",
        {"setting." + std::to_string(call.account.id) + "." + std::to_string(setting.id),
         setting.value.value_or("")});
  }
  return ToValue(stringArray{});
}

}  // namespace

void AddSettingsOperations(TSoapHandlers& h) {
  h["getSettingGroups"] = [](TSoapCall&) {
    return ToValue(settingsGroupArray(std::begin(kGroups), std::end(kGroups)));
  };
  h["getSettings"] = [](TSoapCall& c) { return ToValue(GroupSettings(c, c.Arg<std::int32_t>(2))); };
  h["getAllSettings"] = [](TSoapCall& c) {
    userSettingsArray all;
    for (const settingsGroup& group : kGroups) all.push_back(GroupSettings(c, group.groupId));
    return ToValue(all);
  };
  h["checkSettings"] = [](TSoapCall& c) { return ToValue(Problems(c.Arg<userSettings>(2))); };
  h["applySettings"] = Apply;
}

}  // namespace vexil
