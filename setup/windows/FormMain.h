#pragma once

#include <QFrame>
#include <QPushButton>
#include <QStackedWidget>
#include <QWidget>
#include <map>
#include <memory>

#include "platform/MessageBus.h"
#include "setup/SetupWizard.h"

// The setup wizard's window: a fixed-size frame with one sheet per page
// type (no tab strip), the buttons Prev, Next, Install, Finish (the last
// three in one place) and Cancel, over the wizard logic (TSetupWizard). It
// has a window of the message bus for the worker's 0x0591 and 0x0592. Main
// thread only.
namespace vexil::setup {

class TFormMain : public QWidget, public ISetupWizardForm {
 public:
  // `makeCallbacks` gets the window's bus handle and makes the program's callbacks.
  TFormMain(bool installer,
            std::function<std::unique_ptr<ISetupCallbacks>(TFormMain&)> makeCallbacks);
  ~TFormMain() override;

  // FormCreate: false when the language question was cancelled (the window
  // then never shows).
  bool Create(const std::function<bool(TLang&)>& selectLanguage, TLang lang);
  // FormShow: the page forms, then the first page.
  void ShowWizard();

  WindowHandle Handle() const { return FHandle; }
  TSetupWizard& Wizard() { return *FWizard; }

  ISetupPage* Page(TInstallPage type) override;
  bool ActivatePage(TInstallPage type) override;
  void SetButtons(const TWizardButtons& buttons) override;
  TWizardButtons Buttons() const override { return FButtons; }
  void CloseForm() override { close(); }
  void SetCaption(const std::string& caption) override;
  void SetButtonCaptions(const std::string& prev, const std::string& next,
                         const std::string& install, const std::string& finish,
                         const std::string& cancel) override;

  QStackedWidget* PC_Main;
  QPushButton* ButtonPrev;
  QPushButton* ButtonNext;
  QPushButton* ButtonInstall;
  QPushButton* ButtonFinish;
  QPushButton* ButtonCancel;
  QFrame* BevelMain;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void PagesCreate();
  // The buttons' row at one width `width` each, as the form places them:
  // Cancel at the right margin, the main buttons (Next, Install, Finish, in
  // one place) a wider gap left of it, Prev a narrow gap left of them.
  void PlaceButtons(int width);

  bool FInstaller;
  std::unique_ptr<ISetupCallbacks> FCallbacks;
  std::unique_ptr<TSetupWizard> FWizard;
  std::map<TInstallPage, QWidget*> FPages;
  TWizardButtons FButtons;
  WindowHandle FHandle = 0;
};

}  // namespace vexil::setup
