#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/forms/SyncForm.h"
#include "app/links/FileLinksController.h"
#include "app/links/LinksForm.h"
#include "windows/QtFormHelpers.h"

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QTabWidget;

namespace vexil {

// The links window (class "TfLinks"): four pages of ready-to-copy texts for
// the items it was opened for (plain links, direct links, HTML code, forum
// code), each a list with a copy label above it and a popup menu (Copy,
// Ctrl+C; Copy All, Ctrl+A); Done, Enter and Esc close it. A direct-links
// line that tells of a size limit is red. It can be resized (not to 384 x
// 192 or less), the lists following. Every action goes to its
// TFileLinksController, made in its creation. Closing frees it. Main thread.
class TfLinks : private TOwnedController<TFileLinksController>,
                public TSyncForm,
                public ILinksForm {
 public:
  explicit TfLinks(std::shared_ptr<TFileLinksController> AController);
  ~TfLinks() override;

  const std::shared_ptr<TFileLinksController>& Controller() const { return controller_; }

  void OnCreate() override;
  void OnShow() override;
  TCloseAction OnClose() override;

  // The opener.
  void SetMyItems(std::unique_ptr<TSyncTaskList> AItems) override;
  void Show() override;
  void BringToFront(bool ASetFocus) override;

  // ILinksForm.
  void SetFonts() override {}
  void SetControls() override;
  void SetTranslation() override;
  void SetActivePageIndex(int AIndex) override;
  int GetActivePageIndex() override;
  void FillDirectLinksView(const std::vector<std::string>& AList) override;
  void FillPlainLinksView(const std::vector<std::string>& AList) override;
  void FillHTMLView(const std::vector<std::string>& AList) override;
  void FillForumCodeView(const std::vector<std::string>& AList) override;
  void CheckCopyLabels() override;
  void Processing(bool InProcess) override;
  bool CheckAllSelect(int AView) override;
  void CopyListItems(int AView, bool CopyAll) override;
  void SelectAll(int AView) override;
  int GetViewFromPage(int APageIndex) override;
  void SetMenuItemStatus(int AView) override;

  QListWidget* List(int AView) const;
  QLabel* CopyLabel(int AView) const;

  QTabWidget* pcLinks = nullptr;
  QListWidget *lvPlainLinks = nullptr, *lvDirectLinks = nullptr, *lvHTMLCode = nullptr,
              *lvForumCode = nullptr;
  QLabel *lCopyPlainLinks = nullptr, *lCopyDirectLinks = nullptr, *lCopyHTMLCode = nullptr,
         *lCopyForumCode = nullptr;
  QMenu* pmLinks = nullptr;
  QAction *acCopy = nullptr, *acCopyAll = nullptr;
  QPushButton* bDone = nullptr;
  std::unique_ptr<TBusyPanel> pProcessing;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Fill(int AView, const std::vector<std::string>& AList);
  void LayOut();
  // Its controller shows the texts anew.
  void ChangeLanguage() override;

  bool opened_ = false;
};

// Makes "TfLinks" a window class of the opener's interface and binds its
// controller's factory.
void RegisterLinksForm();

}  // namespace vexil
