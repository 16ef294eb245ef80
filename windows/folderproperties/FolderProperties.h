#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/controller/SecondaryWindows.h"
#include "app/folderproperties/FolderShareController.h"
#include "app/folderproperties/FolderShareForm.h"
#include "app/forms/FormBuilder.h"
#include "app/forms/SyncForm.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace vexil {

class TImage;
class TImageLibrary;
class TImageList;
class TsAnimatedImage;
class TsHintMenu;
class TsPageControlEx;

// The folder properties and sharing window (class "TfFolderProperties"): a
// fixed dialog centred on the screen whose page control, its tabs hidden,
// shows the sharing face (page 0: access choice, link, More options with
// sub-domain, password and codes, members and invitations) or the
// description face (page 4: icon, name renamed in place, description).
// Every user action goes to its TFolderShareController, which it makes in
// its creation and which drives it through IFolderShareForm; the window
// keeps the controller's busy count, shows the busy overlay meanwhile and
// refuses to close while it is above 0. Enter anywhere saves (or closes in
// Close mode) and Escape closes, except while the folder's name is being
// edited. A language change (its bus window hears WM_CHANGE_LANGUAGE)
// applies the texts again. Its pictures (the links page's information
// picture, the members' remove icon, the busy animation) come from the
// picture library, or are its own without it. Closing frees it. Main thread.
class TfFolderProperties : private TOwnedController<TFolderShareController>,
                           public TSyncForm,
                           public IFolderShareForm,
                           public ISecondaryWindow {
 public:
  explicit TfFolderProperties(std::shared_ptr<TFolderShareController> AController);
  ~TfFolderProperties() override;

  const std::shared_ptr<TFolderShareController>& Controller() const { return controller_; }

  // TSyncForm.
  void OnCreate() override;
  void OnDestroy() override;
  void OnShow() override;
  TCloseAction OnClose() override;

  // ISecondaryWindow and ISyncForm.
  void Show() override;
  void BringToFront(bool ASetFocus) override;

  // IFolderShareForm, in its order.
  ISecondaryWindow& GetForm() override { return *this; }
  void SetFonts() override {}
  void SetControls() override;
  void SetTranslation() override;
  void Processing(bool InProcess) override;
  void InitForm() override;
  void DoFormShow() override;
  void FillFolderProperties() override;
  void UpdateLayout(int AMenuIndex) override;
  void HideFolderNameEdit() override;
  void FinishRename(bool ASuccess) override;
  std::string GetSubdomainToCheck() override;
  bool HasInviteEmails() override;
  std::string GetInviteEmails() override;
  std::string GetCustomMessage() override;
  bool GetNewMembersCanEdit() override;
  void GetInvitedMemberList(TInvitedMemberList& AList) override;
  bool IsDescriptionValid() override;
  std::string GetDescriptionText() override;
  void SetDescriptionText(const std::string& Value) override;
  bool GetMakeDefault() override;
  bool GetApplyToAllFolders() override;
  bool GetDoNotShare() override;
  bool GetAddPassword() override;
  std::string GetPassword() override;
  bool PasswordsMatch() override;
  void ShowSubdomainCheckResult(const std::string& Value) override;
  std::string GetSubdomainName() override;
  void SetFolderName(const std::string& Value) override;
  void SetImageIcon(const TFolderProperties* AProperties) override;
  int GetPermissionIndex() override;
  std::string GetSharingLink() override;
  bool IsCloseMode() override;
  void ShowError(const std::string& Value) override;
  void FillIMGCodes(bool AUseCodeV1) override;
  void DoFillInvites(std::unique_ptr<TInvitedMemberList> AList) override;
  void FillFileLinks() override;

  // The hit zones of a members row, between the column edges (viewport
  // coordinates of the list).
  enum class TMemberZone { mzNone, mzRight, mzRemove };
  TMemberZone MemberZoneAt(const QPoint& APoint) const;
  // The left edge of column n: the widths of the columns before it.
  int ColumnLeft(int n) const;
  // The access choice the menu shows: 0 private, 1 public, -1 none.
  int MenuIndex() const;
  // Picks an access choice as a pick in the menu does.
  void ChooseAccess(int AIndex);
  bool KeyPreview() const { return keyPreview_; }

  // The controls, by their design names.
  TsPageControlEx* pcFolderProperties = nullptr;
  QWidget *tsGeneral = nullptr, *tsPermissions = nullptr, *tsFileLinks = nullptr,
          *tsEmbed = nullptr, *tsDescription = nullptr;
  QToolButton* bFolderSharing = nullptr;
  QMenu* pmSharing = nullptr;
  QAction *pmDoNotShare = nullptr, *pmShare = nullptr;
  QLabel* LabelAccessHint = nullptr;
  QLabel* LabelPermissions = nullptr;
  QComboBox* CB_Permissions = nullptr;
  QWidget* PanelLinks = nullptr;
  QLabel* lSharingLink = nullptr;
  QLineEdit* eSharingLink = nullptr;
  QPushButton* bGo = nullptr;
  QLabel* LabelMoreOptions = nullptr;
  QWidget* TS_MoreOptions = nullptr;
  QLabel *lHTMLCode = nullptr, *lForumsCode = nullptr;
  QLineEdit *eHTMLCode = nullptr, *eForumsCode = nullptr;
  QLabel *lCopyHTMLCode = nullptr, *lCopyForumsCode = nullptr, *LabelBack = nullptr;
  QTabWidget* PC_MoreOptions = nullptr;
  QWidget *TS_Subdomain = nullptr, *TS_Password = nullptr, *TS_Embed = nullptr;
  QLabel *lSubdomainName = nullptr, *lCorvanecom = nullptr, *lCheckSubdomainResult = nullptr;
  QLineEdit* eSubdomainName = nullptr;
  QPushButton *bCheck = nullptr, *bChange = nullptr, *bRemove = nullptr;
  QCheckBox* cbAddPassword = nullptr;
  QLabel *lPassword = nullptr, *lConfirmPassword = nullptr;
  QLineEdit *ePassword = nullptr, *eConfirmPassword = nullptr;
  QLabel* lAddCode = nullptr;
  QTabWidget* PC_Embed = nullptr;
  QWidget *TS_Folder = nullptr, *TS_Widget = nullptr;
  QLabel *lEmbedFolder = nullptr, *lWidget = nullptr, *lWidth = nullptr, *lHeight = nullptr;
  QPlainTextEdit *mEmbedFolder = nullptr, *mWidget = nullptr;
  QLineEdit *eWidth = nullptr, *eHeight = nullptr;
  QLabel *lCopyEmbed = nullptr, *lPreviewEmbed = nullptr, *lCopyWidget = nullptr,
         *lPreviewWidget = nullptr;
  QWidget* PanelMembers = nullptr;
  QGroupBox* gbMembersList = nullptr;
  QTreeWidget* lvMembersList = nullptr;
  QComboBox* CB_PermissionsMember = nullptr;
  QLabel *lInviteMembers = nullptr, *lCustomizeMessage = nullptr;
  QPlainTextEdit *mInviteMembers = nullptr, *mCustomizeMessage = nullptr;
  QComboBox* CB_PermissionsMemberNew = nullptr;
  QRadioButton *rbDoNotShare = nullptr, *rbShare = nullptr;
  QListWidget *lvPlainLinks = nullptr, *lvHTMLTags = nullptr, *lvIMGCode = nullptr;
  QRadioButton *rbIMGCode = nullptr, *rbIMGCode2 = nullptr;
  TImage* ImageInfo = nullptr;
  QLabel* lYouShouldShare = nullptr;
  QLabel* ImageIcon = nullptr;
  QLabel* lFolderName = nullptr;
  QPushButton* bFolderName = nullptr;
  QLineEdit* eFolderName = nullptr;
  QLabel* lDescribeFolder = nullptr;
  QPlainTextEdit* mDescription = nullptr;
  QCheckBox *cbMakeDefault = nullptr, *cbApplyToAllFolders = nullptr;
  QLabel* lError = nullptr;
  QPushButton* bSave = nullptr;
  QWidget* pProcessing = nullptr;
  QLabel *ImageProcessing = nullptr, *gaUpdatingHolder = nullptr;
  TsAnimatedImage* gaUpdating = nullptr;
  // 0: a member's remove icon.
  TImageList* ilFolderProperties = nullptr;
  // The busy animation's frames; empty without the library, when the
  // program's shared frames run.
  TImageList* AIL_Updating = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The window's table of controls.
  static std::span<const TFormRow<TfFolderProperties>> Controls();
  void BuildMembersList();
  void BuildBottom();
  void LoadLibraryPictures(const TImageLibrary& Library);
  void Connect();

  // Event handlers, by the design's names.
  void pcFolderPropertiesChange();
  void bSaveClick();
  void CB_FolderSharingChange();
  void SetSaveMode();
  void SetCloseMode();
  void LabelMoreOptionsClick();
  void LabelBackClick();
  // The sub-domain row: its caption and the suffix label as wide as their
  // texts need, the input between them.
  void PlaceSubdomainInput();
  void bChangeClick();
  void bRemoveClick();
  void cbAddPasswordClick();
  void ePasswordClick();
  void eHeightChange();
  void FillCodes();
  void CopyTextOf(QWidget* AControl);
  void mInviteMembersEnter();
  void mInviteMembersExit();
  void mCustomizeMessageEnter();
  void mCustomizeMessageExit();
  void bFolderNameClick();
  void CommitRename();
  void CancelRename();
  void lvMembersListMouseDown(const QPoint& APoint);
  void lvMembersListMouseMove(const QPoint& APoint);
  void CB_PermissionsMemberChange();
  void HideMemberEditor();
  void OnChangeLang();
  void OnDescriptionEdited();
  // The stored sub-domain's display; an empty value shows the input row.
  void ShowSubdomain(const std::string& S);
  // The access choice from the radios to the menu.
  void SyncMenuFromRadios();
  std::string CustomMessageExample() const;
  void SetCustomMessageExample();

  std::unique_ptr<TFormBuilder> builder_;
  std::unique_ptr<TsHintMenu> HintMenu;
  int PCTabsHeight = 0;
  bool randomPass = false;
  bool initialized_ = false;
  bool firstProcessing_ = true;
  bool keyPreview_ = true;
  bool renaming_ = false;
  int saveTag_ = 0;
  int memberEditorRow_ = -1;
  // A copy of each row's member (nothing for the owner row).
  std::vector<std::optional<RInvitedMember>> rowMembers_;
  WindowHandle busWindow_ = 0;
};

// Makes "TfFolderProperties" a window class whose binding answers the new
// window's controller (the opener shows the window through it), and binds
// the controller's factory.
void RegisterFolderPropertiesForm();

}  // namespace vexil
