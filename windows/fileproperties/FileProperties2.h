#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/controller/SecondaryWindows.h"
#include "app/fileproperties/FilePropertiesController.h"
#include "app/fileproperties/FilePropertiesForm.h"
#include "app/forms/FormBuilder.h"
#include "app/forms/SyncForm.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace vexil {

// The file properties window (class "TFilePropertiesForm2"): a fixed dialog
// centred on the screen with the file's icon (a photo's preview), its name
// (renamed in place) and upload time, "Update...", and stacked sections that
// fold to their headers: Description, Tags, Image and Audio (shown only with
// their data) and the links and facts with the private box. It decides which
// values changed and forwards every action to its
// TFilePropertiesController, made in its creation. Esc closes it; Enter
// saves when something changed (in the description it makes a new line),
// else closes; neither reaches the window while the name is edited. Closing
// frees it. Main thread.
class TFilePropertiesForm2 : private TOwnedController<TFilePropertiesController>,
                             public TSyncForm,
                             public IFilePropertiesForm,
                             public IFilePropertiesForm2 {
 public:
  explicit TFilePropertiesForm2(std::shared_ptr<TFilePropertiesController> AController);
  ~TFilePropertiesForm2() override;

  const std::shared_ptr<TFilePropertiesController>& Controller() const { return controller_; }

  // TSyncForm.
  void OnCreate() override;
  void OnDestroy() override;
  void OnShow() override;
  TCloseAction OnClose() override;

  // The opener's interface.
  bool ErrorFlag() override { return errorFlag_; }
  void SetMyItem(TOwnedRef<TSyncTask> FileItem, const std::string& ADirectory) override;
  void Show() override;
  void BringToFront(bool ASetFocus) override;

  // IFilePropertiesForm.
  void GetTags(std::string& ATags) override;
  void GetDescription(std::string& ADescription) override;
  void GetPrivate(std::string& AMakePrivate) override;
  void OnBeforeRenameFile(std::string& ANewFileName) override;
  void OnAfterRenameFile(const std::string& ANewFileName, bool ASuccess) override;
  void OnCancelRenameFile() override;
  void SetEditDirectLink(const std::string& AText) override;
  void SetError(std::string& AText) override;
  void OnProcessing(int ACount) override;
  void OnGetFilePropertiesInfo(const RFilePropertiesInfo& AInfo) override;
  void UpdateCharsLeft() override;
  void SetFonts() override {}
  void SetControls() override;
  void SetTranslation() override;
  void OnFormShow(const TMyItem& AMyItem) override;
  bool OnGetMyItemPreview(const std::string& APicture, TImgType AType) override;
  bool OpenDialogExecute(const std::string& AOldName, std::string& ANewName) override;
  std::string GetDescriptionText() override;
  void SetDescriptionText(const std::string& AText) override;
  int GetDescriptionCaretPos() override;
  void SetDescriptionCaretPos(int ACaretPos) override;
  void SetButtonSaveVisible() override;
  void SetErrorFlag(bool Value) override { errorFlag_ = Value; }

  // One foldable section: its panel, the parts of its header that fold it,
  // its full height, and whether it is open.
  struct TSection {
    QWidget* panel = nullptr;
    std::vector<QWidget*> header;
    int fullHeight = 0;
    bool open = true;
  };
  TSection& Section(QWidget* APanel);
  void ToggleSection(QWidget* APanel);
  bool KeyPreview() const { return keyPreview_; }
  // Whether the preview shows a picture other than the type's icon.
  bool ShowsPreview() const { return showsPreview_; }

  // The controls, by their design names.
  QLabel* iPreview = nullptr;
  QLabel* lFileName = nullptr;
  QPushButton* bFileName = nullptr;
  QLineEdit* eFileName = nullptr;
  QLabel* lTime = nullptr;
  QPushButton* bUpdate = nullptr;
  QWidget *pMain = nullptr, *pTags = nullptr, *pAudio = nullptr, *pImage = nullptr,
          *pMainInfo = nullptr;
  QLabel *lDescription = nullptr, *lCharLeft = nullptr, *iDescriptionOpenRight = nullptr;
  QPlainTextEdit* mDescription = nullptr;
  QLabel *lTags = nullptr, *iTagsOpenRight = nullptr, *lSeparateTags = nullptr;
  QLineEdit* eTags = nullptr;
  QLabel *lAudio = nullptr, *iAudioOpenRight = nullptr, *lImage = nullptr,
         *iImageOpenRight = nullptr;
  QLabel *lTitle = nullptr, *lArtist = nullptr, *lAlbum = nullptr, *lGenre = nullptr,
         *lYear = nullptr, *lTrackNumber = nullptr, *lBitRate = nullptr, *lSampleRate = nullptr;
  QLabel *lTitleValue = nullptr, *lArtistValue = nullptr, *lAlbumValue = nullptr,
         *lGenreValue = nullptr, *lYearValue = nullptr, *lTrackNumberValue = nullptr,
         *lBitRateValue = nullptr, *lSampleRateValue = nullptr;
  QLabel *lMake = nullptr, *lModel = nullptr, *lDate = nullptr, *lHeight = nullptr,
         *lWidth = nullptr;
  QLabel *lMakeValue = nullptr, *lModelValue = nullptr, *lDateValue = nullptr,
         *lHeightValue = nullptr, *lWidthValue = nullptr;
  QLabel *lDirectLink = nullptr, *lDownloadLink = nullptr;
  QLineEdit *eDirectLink = nullptr, *eDownload = nullptr;
  QLabel *lLocation = nullptr, *lLocationValue = nullptr, *lSize = nullptr, *lSizeValue = nullptr,
         *lTimesDownloaded = nullptr, *lTimesDownloadedValue = nullptr, *lLastDownloaded = nullptr,
         *lLastDownloadedValue = nullptr;
  QCheckBox* cbMakePrivate = nullptr;
  QLabel* lError = nullptr;
  QPushButton *bDone = nullptr, *bSave = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The window's table of controls.
  static std::span<const TFormRow<TFilePropertiesForm2>> Controls();
  // The texts the table does not hold, and the foldable sections.
  void BuildSections();
  void Connect();
  void AlignPanels();
  // The links and facts, with the direct link's row or without it.
  void PlaceMainInfo(bool ADirectLink);
  void SetFileNameLabel(const std::string& AName);
  std::string GetFullFileName() const;
  void bFileNameClick();
  void EndNameEditByFocus();
  void ShowChanged();
  bool Loaded() const;
  void PlaceNameButton();

  std::unique_ptr<TFormBuilder> builder_;
  std::vector<TSection> sections_;
  bool errorFlag_ = false;
  bool keyPreview_ = true;
  bool renaming_ = false;
  bool showsPreview_ = false;
  bool opened_ = false;
};

// Makes "TFilePropertiesForm2" a window class of the opener's interface and
// binds its controller's factory.
void RegisterFilePropertiesForm2();

}  // namespace vexil
