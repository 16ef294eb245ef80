// The user's settings, their groups and possible values.
#include "foundation/CatchAndLog.h"
#include "serverapi/ObjectConverters.h"

namespace vexil {
namespace {

// The converted entries of a reply, in its order; nil entries and entries
// that do not convert are left out.
template <class Target, class Source, class Convert>
std::unique_ptr<TMyOwnedList<Target>> ConvertEntries(const char* context,
                                                     const TReplyItems<Source>& reply,
                                                     Convert convert) {
  // The list is built inside the guarded call, so an exception halfway drops what was collected
  // and gives null, never a partial list.
  return CatchAndLog(context, std::unique_ptr<TMyOwnedList<Target>>(), [&] {
    auto list = std::make_unique<TMyOwnedList<Target>>();
    // An absent reply gives an empty list, so callers can tell it from the null of a failure.
    if (!reply) return list;
    for (const std::optional<Source>& entry : *reply) {
      if (!entry) continue;
      // The item stays owned by the pointer until release() hands it to the list. From three
      // entries, one nil and one that fails to convert, a single item remains.
      if (std::unique_ptr<Target> item = convert(*entry)) list->Add(item.release());
    }
    return list;
  });
}

}  // namespace

std::vector<std::string> ConvertToStringList(const std::optional<stringArray>& texts) {
  return CatchAndLog("ConvertToStringList", std::vector<std::string>(),
                     [&] { return texts.value_or(stringArray()); });
}

std::unique_ptr<TMyUserSetting> ConvertToMyUserSetting(const userSetting& setting) {
  return CatchAndLog("ConvertToMyUserSetting", std::unique_ptr<TMyUserSetting>(), [&] {
    auto result = std::make_unique<TMyUserSetting>();
    result->editable = setting.editable;
    result->id = setting.id;
    // An absent text becomes an empty one here. ConvertFromMyUserSetting always sets its texts, so
    // a round trip turns absent into present but empty.
    result->name_ = setting.name.value_or("");
    // This converter catches its own failures, so trouble with the values costs only them and not
    // the whole setting.
    result->possibleValues = ConvertToStringList(setting.possibleValues);
    result->title = setting.title.value_or("");
    result->type_ = setting.type.value_or("");
    result->value = setting.value.value_or("");
    return result;
  });
}

// Returns by value, so a failure shows up as a default group and not as null.
TMySettingsGroup ConvertToMySettingsGroup(const settingsGroup& group) {
  return CatchAndLog("ConvertToMySettingsGroup", TMySettingsGroup(), [&] {
    TMySettingsGroup result;
    result.groupId = group.groupId;
    result.groupName = group.groupName.value_or("");
    result.translatedName = group.translatedName.value_or("");
    return result;
  });
}

void ConvertToMyList(const Array_Of_userSetting& settings, TMyList<TMyUserSetting>& list) {
  // The try surrounds the loop, yet a setting that fails to convert is only skipped, since its
  // converter answers null. Should Add throw, the loop ends and the settings added before stay in
  // the list.
  try {
    for (const userSetting& setting : settings) {
      if (std::unique_ptr<TMyUserSetting> item = ConvertToMyUserSetting(setting)) {
        list.Add(item.release());
      }
    }
  } catch (...) {
    LogCurrentException("ConvertToMyList");
  }
}

std::unique_ptr<TMyUserSettings> ConvertToMyUserSettings(const userSettings& settings) {
  return CatchAndLog("ConvertToMyUserSettings", std::unique_ptr<TMyUserSettings>(), [&] {
    auto result = std::make_unique<TMyUserSettings>();
    if (settings.settings) ConvertToMyList(*settings.settings, result->settings);
    if (settings.settingsGroup) {
      result->settingsGroup = ConvertToMySettingsGroup(*settings.settingsGroup);
    }
    return result;
  });
}

std::unique_ptr<TMyOwnedList<TMyUserSettings>> ConvertToMyList2(
    const TReplyItems<userSettings>& reply) {
  // Only the target type is named; the source type and the converter are deduced from the
  // arguments.
  return ConvertEntries<TMyUserSettings>("ConvertToMyList2", reply, ConvertToMyUserSettings);
}

std::unique_ptr<TMyOwnedList<TMySettingsGroup>> ConvertToMyList3(
    const TReplyItems<settingsGroup>& reply) {
  return ConvertEntries<TMySettingsGroup>("ConvertToMyList3", reply, [](const settingsGroup& g) {
    // The pointer made here is never null, so a group that fails to convert still takes a place in
    // the list, with default values.
    return std::make_unique<TMySettingsGroup>(ConvertToMySettingsGroup(g));
  });
}

std::optional<userSetting> ConvertFromMyUserSetting(const TMyUserSetting& setting) {
  return CatchAndLog("ConvertFromMyUserSetting", std::optional<userSetting>(), [&] {
    userSetting result;
    result.editable = setting.editable;
    result.id = setting.id;
    result.name = setting.name_;
    result.possibleValues = setting.possibleValues;
    result.title = setting.title;
    result.type = setting.type_;
    result.value = setting.value;
    return std::optional<userSetting>(std::move(result));
  });
}

settingsGroup ConverFromMySettingsGroup(const TMySettingsGroup& group) {
  return CatchAndLog("ConverFromMySettingsGroup", settingsGroup(), [&] {
    settingsGroup result;
    result.groupId = group.groupId;
    result.groupName = group.groupName;
    result.translatedName = group.translatedName;
    return result;
  });
}

Array_Of_userSetting CovertFromMyList4(TMyList<TMyUserSetting>& settings) {
  return CatchAndLog("CovertFromMyList4", Array_Of_userSetting(), [&] {
    Array_Of_userSetting result;
    // The lock is taken before Count() is read, so that the count and the items belong to the same
    // state of the list. It also explains the non-const parameter.
    settings.Lock();
    try {
      for (int i = 0; i < settings.Count(); ++i) {
        // An entry that does not convert keeps its place, empty.
        result.push_back(ConvertFromMyUserSetting(*settings.GetItems(i)).value_or(userSetting()));
      }
    } catch (...) {
      // Unlocking must come before the rethrow: CatchAndLog swallows the exception further out,
      // and the list would otherwise stay locked for good.
      settings.UnLock();
      throw;
    }
    settings.UnLock();
    return result;
  });
}

// The list and group converters deal with their own failures, so a list that failed arrives here
// as an empty array and the result still has a value.
std::optional<userSettings> ConvertFromMyUserSettings(TMyUserSettings& settings) {
  return CatchAndLog("ConvertFromMyUserSettings", std::optional<userSettings>(), [&] {
    userSettings result;
    result.settings = CovertFromMyList4(settings.settings);
    result.settingsGroup = ConverFromMySettingsGroup(settings.settingsGroup);
    return std::optional<userSettings>(std::move(result));
  });
}

}  // namespace vexil
