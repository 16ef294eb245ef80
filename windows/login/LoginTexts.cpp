// The wizard's texts from the text table, and the introduction texts drawn
// between their quotation pictures.
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>

#include <cmath>

#include "app/controller/ProgramReaders.h"
#include "app/controls/Image.h"
#include "app/controls/PNGButton.h"
#include "app/forms/QtFonts.h"
#include "app/forms/QtText.h"
#include "app/login/LoginController.h"
#include "app/login/LoginSupport.h"
#include "foundation/AppRegistry.h"
#include "foundation/Desktop.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/LanguageOptions.h"
#include "foundation/Log.h"
#include "foundation/MyProcTexts.h"
#include "foundation/TextTable.h"
#include "foundation/UserOptions.h"
#include "serverapi/Account.h"
#include "windows/login/Login.h"
#include "windows/login/LoginPictures.h"
#include "windows/login/QuoteText.h"

namespace vexil {
namespace {

using P = TLoginFormPage;

// The per-product flag that keeps the account-separation texts away.
constexpr const char* kNoSplitFlag = "A3612765-C965-4117-9C5D-987927CE1A0A";

// Shorthand for the texts that take arguments; group and key select the text, and args fill its
// places in order.
std::string F(const char* group, const char* key, std::initializer_list<TFormatArg> args) {
  return WizardText(group, key, args);
}

// Sets the text and, on a label that does not wrap, fits the label to it. A wrapping label keeps
// the size it was given, since adjusting it could change the width its page was laid out for.
void SetText(QLabel* label, const std::string& text) {
  label->setText(Q(text));
  if (!label->wordWrap()) label->adjustSize();
}

// Gives an empty string while there is no account, so the texts that quote the login can be built
// before anyone has signed in.
std::string AccountLogin() {
  const TAccount* account = gAccount.Get();
  return account != nullptr ? account->Login() : std::string();
}

// Builds a width function for one font. The metrics are captured by value, so the function stays
// usable after the font passed in is gone.
TTextMeasure Measure(const QFont& font) {
  return [metrics = QFontMetrics(font)](const std::string& text) {
    return metrics.horizontalAdvance(Q(text));
  };
}

}  // namespace

// An exception ends ApplyTexts at the text it reached: the labels set before it have their new
// texts, the later ones keep what they had. It is logged and does not reach the caller.
void TfLogin::SetTranslation() {
  try {
    ApplyTexts();
  } catch (...) {
    LogCaught("TfLogin.SetTranslation");
  }
}

// Sets each text anew from the current language, account and folder values, so it can run again
// after any of them changes. It only fills labels: the picture made by DrawQuoteText is a copy of
// a label's text and needs its own call afterwards.
void TfLogin::ApplyTexts() {
  // The texts of the tables' rows; those with arguments, colons and the
  // window's own values follow.
  FBuilder->ApplyMadeTexts();
  // Both headers below read the title back from the window, so it has to be set before them.
  setWindowTitle(Q("Vexil " + TranslatedText("Common", "setup")));
  SetText(lStartHeader, windowTitle().toStdString());
  SetText(lFolderHeader, windowTitle().toStdString());
  lPage->clear();
  SetText(FLoginChoice.whenFalse, F("LoginForm", "signUp_", {"Vexil"}));
  SetText(lSYouCanLogin, F("LoginForm", "sYouCanLogin", {"Vexil"}));
  SetText(lLYouCanLogin, F("LoginForm", "sYouCanLogin", {"Vexil"}));
  SetText(lLogInToCorvane, F("LoginForm", "logInToCorvane_", {"Vexil"}));
  SetText(lLogin, FieldCaption(TranslatedText("LoginForm", "Login")));
  SetText(lPassword, FieldCaption(TranslatedText("LoginForm", "Password")));
  SetText(lComputerName, FieldCaption(TranslatedText("LoginForm", "computerName")));
  SetText(lChange, "(" + TranslatedText("Common", "Change") + ")");
  SetText(lNoAcc1, F("LoginForm", "NoAcc1", {"Vexil"}));
  const auto registry = Desktop().Registry;
  // Without a registry the flag counts as not set. With the flag set these two labels are not
  // touched here, so they keep whatever they held.
  if (!registry || !registry->GetBoolFlag(kNoSplitFlag, "")) {
    SetText(lSplit, TranslatedText("LoginForm", "NoAcc1Split"));
    SetText(lLearnMore, TranslatedText("LoginForm", "NoAccLinkSplit"));
  }
  SetText(lSignUpToCorvane, F("LoginForm", "createAccount_", {"Vexil"}));
  SetText(lSignUpEmail, FieldCaption(TranslatedText("LoginForm", "Email")));
  SetText(lSignUpPassword, FieldCaption(TranslatedText("LoginForm", "Password")));
  lPIText1->setText(Q(F("LoginForm", "lpIText1_", {"Vexil", AccountLogin()})));
  // Without a controller the location is empty and the sentence is still built, with nothing in
  // the folder's place.
  const TLoginController* controller = LoginController();
  const std::string location = controller ? controller->defaultLocation : std::string();
  FFolderChoice.whenTrue->setText(Q(F("LoginForm", "installFolderIn_", {"Vexil", location})));
  SetText(FFolderChoice.whenFalse, F("LoginForm", "chooseWhereToPut_", {"Vexil"}));
  for (TsPNGButton* change : {pngbChange, pngbMissingChange}) {
    change->SetCaption(Q(TranslatedText("Common", "Change") + "..."));
  }
  FAllFoldersChoice.whenFalse->setText(Q(TranslatedText("AccountForm", "selectFolders")));
  pngbSelect->SetCaption(Q(TranslatedText("Common", "Select") + "..."));
  // Read once so that all the sentences below agree on the same folder and login.
  const std::string root = ActiveRootName();
  const std::string login = AccountLogin();
  SetText(lFolderMissing, F("LoginForm", "folderMissing_", {root}));
  // Their first argument, a mark this page does not show, is empty: the
  // blank after it goes.
  lMText[0]->setText(Q(F("LoginForm", "text1_", {"", root})).trimmed());
  lMText[1]->setText(
      Q(F("LoginForm", "text2_", {"", TranslatedText("Common", "Change")})).trimmed());
  lMText[2]->setText(Q(F("LoginForm", "text3_", {""})).trimmed());
  // This text starts with the button's name and not with the empty mark, so trimming only takes
  // blanks the text itself has at its ends.
  lMText[3]->setText(
      Q(F("LoginForm", "text4_", {TranslatedText("Common", "Next"), "Vexil"})).trimmed());
  lMText[4]->setText(Q(F("LoginForm", "text5_", {"", login})).trimmed());
  lMText[5]->setText(
      Q(F("LoginForm", "text6_", {"", root, TranslatedText("Common", "Next")})).trimmed());
  lMText[6]->setText(
      Q(F("LoginForm", "text7_", {"", TranslatedText("Common", "Back"), login})).trimmed());
  SetText(FIntroductions[0].header, F("WelcomeForm", "welcome_", {"Vexil"}));
  FIntroductions[0].text->setText(Q(F("LoginForm", "wPage1Text1_", {"Vexil", 15, "Vexil"})));
  SetText(lWPage1Text2, F("LoginForm", "wPage1Text2_", {15}));
  // The tags stay in the label's text. DrawQuoteText reads them back from there and SplitBold
  // makes the words between them the bold part.
  FIntroductions[1].text->setText(Q(F("LoginForm", "wPage2Text1_", {"<b>Vexil</b>", "Vexil"})));
  // The text is fetched without arguments first, to see whether the table has it. An empty result
  // selects the second key, which takes the product name alone instead of three arguments.
  const std::string sharing = TranslatedText("LoginForm", "wPage3Text1_");
  FIntroductions[2].text->setText(
      Q(!sharing.empty()
            ? TMyProc::Format2(sharing, {"Vexil", root, TranslatedText("PopupMenus", "getLink")})
            : F("LoginForm", "wPage3Text1_v2", {"Vexil"})));
  FIntroductions[3].text->setText(Q(F("LoginForm", "wPage4Text1_", {"Vexil", "Vexil"})));
  SetText(FOpenFolder.label, F("LoginForm", "openFolder_", {root}));
  lEMailPass->setText(Q(FieldCaption(TranslatedText("LoginForm", "EMailPass"))));
}

// ---- Introduction texts ----

// The height an introduction text may take on its page: down to the
// page's picture (and 10 more) on the first two pages, down to the header
// picture on the last, no bound on the third.
int TfLogin::TextRoom(int APage) const {
  // Pages count from 1 and the array from 0. The page must have an entry in FIntroductions: the
  // index is not checked.
  const TIntroduction& page = FIntroductions[static_cast<std::size_t>(APage - 1)];
  switch (APage) {
    case 1:
    case 2:
      // With the text at 100 and the picture at 300 the room is 210, so the last line may reach 10
      // pixels into the picture.
      return page.picture->y() - page.text->y() + 10;
    case 4:
      return page.picture->y() - page.text->y();
    default:
      // LayoutQuoteText bounds the height only when the room is above 0, so this 0 switches the
      // bound off.
      return 0;
  }
}

// Takes the page's text, width and place from its label, lets LayoutQuoteText decide where the
// lines go, paints them with both quotes into one picture and shows that in iText at the label's
// corner. The label therefore needs its final text and width before the call.
void TfLogin::DrawQuoteText(int APage) {
  const auto fonts = WindowFonts();
  QFont font = fonts ? ToQFont(fonts->wizardTextFont()) : this->font();
  QFont bold = font;
  bold.setBold(true);
  // Qt reports a point size of -1 for a font whose size was set in pixels; such a font grows by a
  // pixel instead. So 9 points become 10, and 12 pixels become 13.
  if (bold.pointSizeF() > 0) {
    bold.setPointSizeF(bold.pointSizeF() + 1);
  } else {
    bold.setPixelSize(bold.pixelSize() + 1);
  }
  const QFontMetrics metrics(font);
  TQuoteMeasures measures;
  // The layout has to measure with the very fonts used for painting below, or lines would overrun
  // the width and the closing quote would miss the end of the text.
  measures.plain = Measure(font);
  measures.bold = Measure(bold);
  measures.fontHeight = fonts ? std::abs(fonts->wizardTextFont().Height()) : metrics.height();
  measures.lineHeight = metrics.height();
  measures.quoteLeftWidth = FQuoteLeft.width();
  measures.quoteRightWidth = FQuoteRight.width();
  measures.quoteRightHeight = FQuoteRight.height();
  QLabel* label = FIntroductions[static_cast<std::size_t>(APage - 1)].text;
  const int width = label->width();
  const TQuoteLayout layout =
      LayoutQuoteText(label->text().toStdString(), width, TextRoom(APage), measures);
  QImage picture(width, layout.height, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined pixels, so it must be cleared before anything is painted over it.
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.drawImage(0, 0, FQuoteLeft);
  painter.setPen(QColor(60, 66, 76));
  for (const TQuoteLine& line : layout.lines) {
    const TBoldParts parts = SplitBold(line.text);
    int x = line.x;
    // Paints one part and moves x past it, so the parts must be drawn in reading order. An empty
    // part returns before the gap is added, just as BoldTextEnd leaves it out.
    const auto draw = [&](const std::string& part, const QFont& with, int dy) {
      if (part.empty()) return;
      painter.setFont(with);
      // line.y is the top of the line but drawText wants the baseline, hence the ascent of the
      // font in use.
      painter.drawText(x, line.y + dy + QFontMetrics(with).ascent(), Q(part));
      x += QFontMetrics(with).horizontalAdvance(Q(part)) + 3;
    };
    draw(parts.before, font, 0);
    // The larger bold font has the greater ascent, so starting 2 pixels higher brings the
    // baselines together: with ascents of 12 and 14 both lie 12 below the line's top.
    draw(parts.bold, bold, -2);
    draw(parts.after, font, 0);
  }
  painter.drawImage(layout.quoteX, layout.quoteY, FQuoteRight);
  // Painting has to be finished before the picture is handed on.
  painter.end();
  iText->SetPicture(picture);
  iText->resize(picture.size());
  iText->move(label->x(), label->y());
  iText->show();
}

}  // namespace vexil
