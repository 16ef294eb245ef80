// Statuses, copies, links and link codes of online items.
#include <gtest/gtest.h>

#include "foundation/FileTypes.h"
#include "model/MyItem.h"
#include "model/TransferRow.h"

namespace vexil {
namespace {

using S = TMyItemStatus;

// Gives a test a fresh item, owned by the returned reference, with a download link already set.
// The link code tests expect this exact address in their output, so a change here breaks them.
TOwnedRef<TMyItem> NewItem(const std::string& name) {
  TOwnedRef<TMyItem> item(new TMyItem);
  item->name = name;
  item->downloadLink = "https://corvane.example/f/abc";
  return item;
}

TEST(MyItemStatusTest, DeletedReadsBackTrashedAndFlagsOnlySwitchOn) {
  auto item = NewItem("a");
  // Setting sDeleted is folded into sTrashed, so a caller cannot tell the two apart once the
  // status is stored.
  item->SetStatus(S::sDeleted);
  EXPECT_EQ(item->Status(), S::sTrashed);
  EXPECT_TRUE(item->Removed());
  // Passing false is no reset: the item stays trashed. SetIncomplete(false) below behaves the same
  // way, so leaving a status takes a SetStatus call.
  item->SetRemoved(false);
  EXPECT_EQ(item->Status(), S::sTrashed);
  item->SetStatus(S::sIncomplete);
  EXPECT_TRUE(item->Incomplete());
  item->SetIncomplete(false);
  EXPECT_EQ(item->Status(), S::sIncomplete);
  // Removed wins over the incomplete status set before it: the item goes from sIncomplete to
  // sTrashed.
  item->SetRemoved(true);
  EXPECT_EQ(item->Status(), S::sTrashed);
}

TEST(MyItemStatusTest, TextsRoundTripWithoutCase) {
  // sDeleted has a text of its own and survives the round trip, because these static conversions
  // do not pass through SetStatus, which would turn it into sTrashed.
  for (const S s : {S::sNormal, S::sDeleted, S::sTrashed, S::sIncomplete, S::sConflicted}) {
    EXPECT_EQ(TMyItem::StringToMyItemStatus(TMyItem::MyItemStatusToString(s)), s);
  }
  EXPECT_EQ(TMyItem::MyItemStatusToString(S::sUnknown), "");
  EXPECT_EQ(TMyItem::StringToMyItemStatus("TRASHED"), S::sTrashed);
  EXPECT_EQ(TMyItem::StringToMyItemStatus(""), S::sUnknown);
  // A word that names no status gives sUnknown rather than an error, so callers must be ready for
  // that value.
  EXPECT_EQ(TMyItem::StringToMyItemStatus("gone"), S::sUnknown);
}

TEST(MyItemCopyTest, GetFromMyItemTakesTheListingFactsAndTheRemovedFlag) {
  auto source = NewItem("report.txt");
  source->id = 7;
  source->parentId = 3;
  source->size = 99;
  source->directLink = "https://dl.example/7";
  source->previewLink = "https://p.example/7";
  source->md5 = "m";
  source->downloadCount = 4;
  source->shared = true;
  source->NeedUpdate = true;
  source->SetStatus(S::sTrashed);
  auto dest = NewItem("");
  // NewItem gives both items the same download link. Without this clear, the check on the copied
  // link would pass even if nothing were copied.
  dest->downloadLink.clear();
  ASSERT_TRUE(dest->GetFromMyItem(source.get()));
  EXPECT_EQ(dest->name, "report.txt");
  EXPECT_EQ(dest->id, 7);
  EXPECT_EQ(dest->parentId, 3);
  EXPECT_EQ(dest->size, 99);
  EXPECT_EQ(dest->directLink, "https://dl.example/7");
  EXPECT_EQ(dest->downloadLink, "https://corvane.example/f/abc");
  // The source has a preview link, but GetFromMyItem does not carry it over.
  EXPECT_EQ(dest->previewLink, "");
  EXPECT_TRUE(dest->Removed());
  EXPECT_TRUE(dest->NeedUpdate);
  // A null source is answered with false, not with an exception.
  EXPECT_FALSE(dest->GetFromMyItem(nullptr));

  auto info = NewItem("");
  // AssignInfo is the narrower copy: from the same source it takes the removed flag but leaves
  // NeedUpdate alone.
  info->AssignInfo(source.get());
  EXPECT_EQ(info->directLink, "");  // an item query gives no direct link
  EXPECT_FALSE(info->NeedUpdate);
  EXPECT_TRUE(info->Removed());
}

TEST(MyItemCopyTest, AnItemFromAnUploadTaskCarriesWhatTheTaskKnows) {
  TOwnedRef<TDownloadTask> task(new TDownloadTask);
  // A negative id marks a temporary task. The item then takes the upload id if there is one: -12
  // with upload id 4711 gives 4711, 90 with 4711 stays 90, and -13 with upload id 0 stays -13.
  task->id = -12;
  task->UploadId = 4711;
  task->parentID = 30;
  task->name = "report.pdf";
  task->FileSize = 2048;
  task->md5 = "0cc175b9c0f1b6a831c399e269772661";
  task->URL = "https://corvane.example/d/4711";
  auto item = NewItem("old");
  ASSERT_TRUE(item->GetFromUTask(task.get()));
  EXPECT_EQ(item->id, 4711) << "a temporary task's upload id";
  EXPECT_EQ(item->parentId, 30);
  EXPECT_EQ(item->name, "report.pdf");
  EXPECT_EQ(item->size, 2048);
  EXPECT_EQ(item->md5, "0cc175b9c0f1b6a831c399e269772661");
  EXPECT_EQ(item->directLink, "https://corvane.example/d/4711");
  EXPECT_TRUE(item->isFile);
  // The task is given no date in this test, so the item's date can only be checked for being set,
  // not for an exact value.
  EXPECT_GT(item->date, 0);

  task->id = 90;  // a real id stays, whatever the upload id
  // The same item is filled again, which shows that a second call overwrites the id left by the
  // first.
  ASSERT_TRUE(item->GetFromUTask(task.get()));
  EXPECT_EQ(item->id, 90);
  // With no upload id to fall back on, the temporary id is kept, so an item can carry a negative
  // id.
  task->id = -13;
  task->UploadId = 0;
  ASSERT_TRUE(item->GetFromUTask(task.get()));
  EXPECT_EQ(item->id, -13);
  EXPECT_FALSE(item->GetFromUTask(nullptr));
}

TEST(MyItemLinkTest, SettersAnswerWhetherTheyChangedSomething) {
  auto item = NewItem("a");
  EXPECT_TRUE(item->SetDirectLink("x"));
  EXPECT_FALSE(item->SetDirectLink("x"));
  // Handing an item its own current value counts as no change.
  EXPECT_FALSE(item->SetDownloadLink(item->downloadLink));
  EXPECT_FALSE(item->SetPreviewLink(""));
  EXPECT_TRUE(item->SetPreviewLink("p"));
  EXPECT_EQ(item->previewLink, "p");
  // SetShared takes a number: 1 turns sharing on and 0 turns it off, and switching it on reports a
  // change.
  EXPECT_TRUE(item->SetShared(1));
  EXPECT_TRUE(item->shared);
  item->SetShared(0);
  EXPECT_FALSE(item->shared);
}

// Lends its own type list to the global FileTypesList for the length of one test. TearDown clears
// the pointer before the member is destroyed, so no later test reaches a dead list.
class LinkCodeTest : public ::testing::Test {
 protected:
  void SetUp() override { FileTypesList = &types; }
  void TearDown() override { FileTypesList = nullptr; }
  TFileTypesList types;
};

TEST_F(LinkCodeTest, APhotoIsLabelledWithItsImageWithoutTheQuery) {
  auto photo = NewItem("beach.JPG");
  // The image address is built from this link by swapping /download/ for /img/ and cutting
  // everything from the question mark: /download/7/beach.jpg?k=1&t=2 becomes /img/7/beach.jpg.
  photo->directLink = "https://dl.example/download/7/beach.jpg?k=1&t=2";
  EXPECT_EQ(photo->GetHTMLCode(),
            "<a href=\"https://corvane.example/f/abc\" target=_blank>"
            "<img src=\"https://dl.example/img/7/beach.jpg\" border=\"0\"></a>");
  // Building the code has a lasting effect: the query is cut from directLink itself, while its
  // /download/ part stays. The forum codes below therefore start from the shortened link.
  EXPECT_EQ(photo->directLink, "https://dl.example/download/7/beach.jpg");
  EXPECT_EQ(photo->name, "beach.JPG");
  EXPECT_EQ(photo->GetForumCode(),
            "[URL=https://corvane.example/f/abc][IMG]https://dl.example/img/7/beach.jpg[/IMG]"
            "[/URL]");
  // This form carries the image address as the value of the img tag and writes no closing tag for
  // it.
  EXPECT_EQ(photo->GetForumCode2(),
            "[url=https://corvane.example/f/abc][img=https://dl.example/img/7/beach.jpg][/url]");
}

TEST_F(LinkCodeTest, OtherFilesAreLabelledWithTheirName) {
  auto doc = NewItem("notes.txt");
  // For a file that is no photo the direct link appears in none of the three codes; the name is
  // the label and the download link the target.
  doc->directLink = "https://dl.example/download/8?x=1";
  EXPECT_EQ(doc->GetForumCode2(), "[url=https://corvane.example/f/abc]notes.txt[/url]");
  EXPECT_EQ(doc->GetForumCode(), "[URL=https://corvane.example/f/abc]notes.txt[/URL]");
  EXPECT_EQ(doc->GetHTMLCode(),
            "<a href=\"https://corvane.example/f/abc\" target=_blank>notes.txt</a>");
  EXPECT_EQ(doc->directLink, "https://dl.example/download/8?x=1");  // only photos cut it
}

// Only the HTML code escapes: forum software escapes the text itself, and a
// forum code only keeps brackets from ending its tag.
TEST_F(LinkCodeTest, NamesAndAddressesStayText) {
  auto doc = NewItem("<b>\"Tom & Jerry\"</b>.txt");
  doc->downloadLink = "https://corvane.example/f/a?x=\"><script>&y=1";
  // Quotes, angle brackets and ampersands are escaped in the address as well as in the label. A
  // bare quote in the address would end the href attribute early.
  EXPECT_EQ(doc->GetHTMLCode(),
            "<a href=\"https://corvane.example/f/a?x=&quot;&gt;&lt;script&gt;&amp;y=1\" "
            "target=_blank>&lt;b&gt;&quot;Tom &amp; Jerry&quot;&lt;/b&gt;.txt</a>");
  EXPECT_EQ(doc->GetForumCode2(),
            "[url=https://corvane.example/f/a?x=\"><script>&y=1]"
            "<b>\"Tom & Jerry\"</b>.txt[/url]");
  // Brackets are treated differently by place. In the label they are dropped, so [b]Tom becomes
  // bTom; in an address they become %5B and %5D, because dropping them would change where the link
  // leads.
  auto tagged = NewItem("[b]Tom & Jerry[/url].txt");
  tagged->downloadLink = "https://corvane.example/f/a]b[c";
  EXPECT_EQ(tagged->GetForumCode(),
            "[URL=https://corvane.example/f/a%5Db%5Bc]bTom & Jerry/url.txt[/URL]");
  EXPECT_EQ(tagged->GetForumCode2(),
            "[url=https://corvane.example/f/a%5Db%5Bc]bTom & Jerry/url.txt[/url]");
  auto photo = NewItem("a.png");
  // The image address follows the same rule as the link: its bracket becomes %5D, while the quotes
  // stay as they are.
  photo->directLink = "https://dl.example/download/\"x\"].png";
  EXPECT_EQ(photo->GetForumCode(),
            "[URL=https://corvane.example/f/abc][IMG]https://dl.example/img/\"x\"%5D.png"
            "[/IMG][/URL]");
}

}  // namespace
}  // namespace vexil
