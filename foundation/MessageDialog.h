#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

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
  // The set with b added.
  constexpr TMsgDlgButtons With(TMsgDlgBtn b) const {
    TMsgDlgButtons more = *this;
    more.bits_ |= Bit(b);
    return more;
  }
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
  int maxShowTime = 0;              // seconds until the default button is pressed; 1 or less: never
  int buttonWidth = 75;             // the buttons' least width; 0 or less: none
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
  bool operator==(const TDialogAnswer&) const = default;
};

// The dialog form: shows one dialog on the main thread and blocks the calling
// thread until the user has answered. The windowed program installs its own;
// without one no dialog can be shown and every dialog answers mrNone. A
// service never sees a question whose don't-ask id is already answered:
// ShowMessageDialog answers those itself.
class IDialogService {
 public:
  virtual ~IDialogService() = default;
  virtual TDialogAnswer RunDialog(const TMessageDialogRequest& request) = 0;
};

void SetDialogService(std::shared_ptr<IDialogService> service);

// The questions of a program with nobody to answer them (no screen that
// shows windows, no test interface): each is logged and answered as a box
// closed without a button, which every asker takes for the answer that
// changes nothing; no don't-ask box is ticked, so the question comes again
// the next time. Any thread.
class TUnattendedDialogs : public IDialogService {
 public:
  TDialogAnswer RunDialog(const TMessageDialogRequest& request) override;
};

// The don't-ask answers of the run: each id with the answer given to it, in
// the order they came. Ids are compared without regard to case (through the
// program's case fold). Any thread.
class TDontShowList {
 public:
  // The answer of the first entry of that id.
  std::optional<int> Find(const std::string& id) const;
  // Appends an entry; an earlier one of the same id stays first.
  void Add(const std::string& id, int answer);
  // Takes out the first entry of that id; false when there is none.
  bool Remove(const std::string& id);
  std::size_t Count() const;
  // Empties the list, as a new run of the program starts (tests).
  void Clear();

 private:
  struct TEntry {
    std::string key;  // the id, case-folded
    int answer = 0;
  };
  std::vector<TEntry>::const_iterator FindEntry(const std::string& key) const;

  mutable std::mutex lock_;
  std::vector<TEntry> entries_;
};

TDontShowList& DontShowList();

// The message dialog of the program, callable from any thread; the caller
// waits for the answer. A question with a don't-ask box whose id is already
// in the run's list is answered with the stored answer and shows nothing
// (DontAskFlag and LastDontAskFlag stay as they were); a ticked box appends
// the id with the answer. DontAskFlag is the state of this dialog's box when
// it closed (false without a box), also when another dialog closed after it.
// With noBlankCaptions the empty captions become "OK", "Cancel", "Yes", "No".
int ShowMessageDialog(TMessageDialogRequest request, bool& DontAskFlag);

// With noBlankCaptions, each empty caption becomes "OK", "Cancel", "Yes", "No".
void FillBlankCaptions(TMessageDialogRequest& request);

// The state of the don't-ask box of the dialog that closed last.
bool LastDontAskFlag();

}  // namespace vexil
