#pragma once

#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vexil {

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum TMsgDlgBtn {
  mbYes,
  mbNo,
  mbOK,
  mbCancel,
  mbAbort,
  mbRetry,
  mbIgnore,
  mbAll,
  mbNoToAll,
  mbYesToAll,
  mbHelp,
  mbClose
};

// A set of dialog buttons.
class TMsgDlgButtons {
 public:
  constexpr TMsgDlgButtons() = default;
  constexpr TMsgDlgButtons(std::initializer_list<TMsgDlgBtn> buttons) {
    for (const TMsgDlgBtn b : buttons) {
      bits_ |= Bit(b);
    }
  }
  constexpr bool Contains(TMsgDlgBtn b) const { return (bits_ & Bit(b)) != 0; }
  constexpr bool operator==(const TMsgDlgButtons&) const = default;

 private:
  static constexpr unsigned Bit(TMsgDlgBtn b) { return 1u << static_cast<unsigned>(b); }
  unsigned bits_ = 0;
};

// Modal results of a dialog; 0 means no button (skipped or failed).
enum : int {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7,
  mrClose = 8,
  mrHelp = 9,
  mrAll = 12,
  mrNoToAll = 13,
  mrYesToAll = 14
};

// Everything a message dialog is shown with.
struct TMessageDialogRequest {
  std::string caption;
  std::string text;
  TMsgDlgType type = mtInformation;
  TMsgDlgButtons buttons;
  TMsgDlgBtn defaultButton = mbOK;
  int maxShowTime = 0;  // 0: no time limit
  int buttonWidth = 75;
  std::string ok, cancel, yes, no;  // button captions
  bool ownerFormCenter = false;
  bool showButtonsGlyphs = false;
  int numGlyphs = 0;
  bool noBlankCaptions = true;
  bool showDontAsk = false;
  std::string dontAskID;
  std::string dontAskMess;  // label of the don't-ask check box
  bool showCloseButton = true;
};

struct TDialogAnswer {
  int modalResult = mrNone;
  bool dontAskChecked = false;
};

// The dialog form: shows one dialog on the main thread and blocks the calling
// thread until the user has answered. The windowed program installs its own;
// without one no dialog can be shown and every dialog answers mrNone.
class IDialogService {
 public:
  virtual ~IDialogService() = default;
  virtual TDialogAnswer RunDialog(const TMessageDialogRequest& request) = 0;
};

void SetDialogService(std::shared_ptr<IDialogService> service);

// The don't-ask ids of the running session with the answer given to each.
class TDontShowList {
 public:
  std::optional<int> Find(const std::string& id) const;
  void Add(const std::string& id, int answer);
  bool Remove(const std::string& id);
  void Clear();

 private:
  mutable std::mutex lock_;
  std::map<std::string, int> answers_;
};

TDontShowList& DontShowList();

// The message dialog of the program, callable from any thread. A question
// with a don't-ask box whose id is already in the session list is answered
// with the stored answer without showing anything; a ticked box stores the
// id with the answer. DontAskFlag tells whether the box was ticked.
int ShowMessageDialog(TMessageDialogRequest request, bool& DontAskFlag);

}  // namespace vexil
