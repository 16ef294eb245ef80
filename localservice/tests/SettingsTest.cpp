/*
 * Checks the settings operations over SOAP by reading a group, sending back a copy with one value
 * changed, and reading the group again. A check or an apply answers a list of complaints, so an
 * empty list means the values were accepted. The same value goes through check and then apply,
 * first one that is not permitted and then one that is, and the read after each apply shows
 * whether the stored value moved.
 */
#include <gtest/gtest.h>

#include "localservice/tests/ServiceTestSupport.h"

namespace vexil::test {
namespace {

using SettingsTest = SignedInSuite;

// Works on its by-value parameter and returns it. The list is dereferenced without a test, so the
// caller must know that it is present; an id that is not in it changes nothing.
userSettings WithValue(userSettings settings, std::int32_t id, const std::string& value) {
  for (userSetting& setting : *settings.settings) {
    if (setting.id == id) setting.value = value;
  }
  return settings;
}

TEST_F(SettingsTest, SettingsAreReadCheckedAndApplied) {
  SoapClient client = Client();
  const auto groups = client.Call<settingsGroupArray>("getSettingGroups");
  ASSERT_FALSE(groups.empty());
  const auto general = client.Call<userSettings>("getSettings", groups[0].groupId);
  ASSERT_TRUE(general.settings && !general.settings->empty());
  EXPECT_EQ(general.settingsGroup->groupId, groups[0].groupId);
  EXPECT_EQ(client.Call<userSettingsArray>("getAllSettings").size(), groups.size());

  const userSetting& first = general.settings->front();
  ASSERT_TRUE(first.possibleValues && first.possibleValues->size() > 1);
  const std::string other = first.possibleValues->back();
  const auto bad = WithValue(general, first.id, "no-such-value");
  EXPECT_EQ(client.Call<stringArray>("checkSettings", bad),
            (stringArray{"Invalid value for " + *first.name + ": no-such-value"}));
  EXPECT_EQ(client.Call<stringArray>("applySettings", bad).size(), 1u);
  // The refused apply must leave the old value stored.
  EXPECT_EQ(client.Call<userSettings>("getSettings", groups[0].groupId).settings->front().value,
            first.value);

  const auto good = WithValue(general, first.id, other);
  EXPECT_TRUE(client.Call<stringArray>("checkSettings", good).empty());
  EXPECT_TRUE(client.Call<stringArray>("applySettings", good).empty());
  EXPECT_EQ(client.Call<userSettings>("getSettings", groups[0].groupId).settings->front().value,
            other);
  // Settings belong to their account.
  EXPECT_EQ(ClientOf(OtherAccount())
                .Call<userSettings>("getSettings", groups[0].groupId)
                .settings->front()
                .value,
            first.value);
  // 999 stands for a group that does not exist.
  EXPECT_EQ(FaultOf([&] { client.Call<userSettings>("getSettings", std::int32_t{999}); }),
            "No settings group 999");
}

}  // namespace
}  // namespace vexil::test
