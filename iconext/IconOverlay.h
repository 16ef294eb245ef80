#pragma once

#include <string>

#include "iconext/IconOverlayHandler.h"
#include "iconext/OverlayRegistry.h"
#include "platform/Com.h"

namespace vexil::osmira {

// The class factory of one overlay handler: every CreateInstance makes a
// new handler (apartment-threaded). Registration adds, after the standard
// class entries, the handler's identifier key
// "...\ShellIconOverlayIdentifiers\VexilIconOverlay<description>" (default:
// the class id) and its "Approved" value; a failure there is ignored.
// Unregistration removes the identifier key and the class entries and keeps
// "Approved" (the uninstaller's list removes it).
class TIconOverlayFactory : public TComObjectFactory {
 public:
  TIconOverlayFactory(const TIconOverlayClass& info, TCreator creator);
  void UpdateRegistry(bool Register) override;

  std::string IdentifierKey() const;
};

// The module's load: the identifier keys "Osmira1".."Osmira4" of an earlier
// release are deleted (an ordinary user's load changes nothing), then the
// four factories are made (Ok, Update, Error, Enable) and held until
// IconOverlayFinalize. Failures are ignored.
void IconOverlayInitialize();
void IconOverlayFinalize();

}  // namespace vexil::osmira
