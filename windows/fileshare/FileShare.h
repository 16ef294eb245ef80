#pragma once

#include <memory>
#include <span>
#include <string>

#include "app/fileshare/FileShareController.h"
#include "app/fileshare/FileShareForm.h"
#include "app/forms/FormBuilder.h"
#include "app/forms/SyncForm.h"
#include "windows/QtFormHelpers.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace vexil {

class TImageLibrary;
class TImageList;

// The file sharing window (class "TFileShareForm"): a fixed dialog centred
// on the screen titled with the file's name, with the pages Links (the
// file's icon or preview, download and direct links, "Buy Premium"), Send
// (addresses and a message that opens and folds) and More Options (HTML and
// forum codes), each page's tab with its icon from the picture library (none
// without it), and the close button that reads Save once addresses were
// typed. Every action goes to its TFileShareController, made in its
// creation; the busy overlay shows while any load runs. Esc closes it and
// Enter acts as the close button when the window itself has the focus.
// Closing frees it. Main thread.
class TFileShareForm : private TOwnedController<TFileShareController>,
                       public TSyncForm,
                       public IFileShareForm {
 public:
  explicit TFileShareForm(std::shared_ptr<TFileShareController> AController);
  ~TFileShareForm() override;

  const std::shared_ptr<TFileShareController>& Controller() const { return controller_; }

  void OnCreate() override;
  TCloseAction OnClose() override;

  // The opener.
  void Show(eFilePropertiesTab CurrentTab, TOwnedRef<TSyncTask> FileItem) override;
  void Show() override;
  void BringToFront(bool ASetFocus) override;

  // IFileShareForm.
  void SetFonts() override {}
  void SetControls() override;
  void SetTranslation() override;
  void SetTabs(const SFilePropertiesTab& ShownTab, eFilePropertiesTab CurrentTab) override;
  void Processing(bool InProcess) override;
  std::string GetBtnCloseCaption() override;
  std::string GetMessageText() override;
  std::string GetAddPeopleText() override;
  void SetDownloadLinkText(const std::string& Value) override;
  void SetDirectLinkText(const std::string& Value) override;
  void SetDirectLinkEnabled(bool Value) override;
  void SetPremiumVisible(bool Value) override;
  void SetHTMLText(const std::string& Value) override;
  void SetForumText(const std::string& Value) override;
  void SetFileBitmap(const TFileType* AFileType) override;
  void SetErrorBitmap() override;
  void SetMessageHeight(bool Value) override;
  void AlignLinks() override;
  void ShowSaveBtn(bool AShow) override;
  std::string SetPreviewFromStream(const std::string& AStream, TImgType AImgType) override;

  // What the preview shows: the type's icon, a preview or the error picture.
  enum class TPreview { pvIcon, pvPreview, pvError };
  TPreview PreviewShown() const { return preview_; }

  QLabel* lShare = nullptr;
  QTabWidget* spgcntrlAll = nullptr;
  QWidget *tsLinks = nullptr, *tsSend = nullptr, *tsMoreOptions = nullptr;
  TImageList* ilTabs = nullptr;  // the tabs' icons, in the pages' order
  QLabel* iPreview = nullptr;
  QLabel *lDownloadLink = nullptr, *lDirectLink = nullptr;
  QLineEdit *eDownloadLink = nullptr, *eDirectLink = nullptr;
  QLabel* lbPremium = nullptr;
  QLabel* lAddPeople = nullptr;
  QLineEdit* eAddPeople = nullptr;
  QLabel *lAddMessage = nullptr, *iMessage = nullptr;
  QPlainTextEdit* mMessage = nullptr;
  QLabel *lHTML = nullptr, *lForum = nullptr;
  QLineEdit *eHTML = nullptr, *eForum = nullptr;
  QPushButton* bClose = nullptr;
  std::unique_ptr<TBusyPanel> pProcessing;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // The window's table of controls.
  static std::span<const TFormRow<TFileShareForm>> Controls();
  void LoadTabIcons(const TImageLibrary& Library);
  void MessageEnter();
  void MessageExit();
  void AddPeopleEnter();
  void AddPeopleExit();
  // Its controller shows the texts anew.
  void ChangeLanguage() override;

  std::unique_ptr<TFormBuilder> builder_;
  TPreview preview_ = TPreview::pvIcon;
};

// Makes "TFileShareForm" a window class of the opener's interface and binds
// its controller's factory.
void RegisterFileShareForm();

}  // namespace vexil
