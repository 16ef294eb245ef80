/*
 * Makes the COM class factories of the overlay handlers at module load, holds them until unload,
 * and writes or removes the registry entries that list a handler for the file manager.
 * IconOverlayInitialize fills the array that IconOverlayFinalize empties. Both it and the
 * registration of the identifier key swallow exceptions.
 */
#include "iconext/IconOverlay.h"

#include <array>

#include "iconext/IconOverlayEnable.h"
#include "iconext/IconOverlayError.h"
#include "iconext/IconOverlayOk.h"
#include "iconext/IconOverlayUpdate.h"
#include "platform/Registry.h"

namespace vexil::osmira {
namespace {

// The module's references to its factories, in the order they were made;
// made after the server's class table, so they go before it.
std::array<TComPtr<IClassFactory>, 4>& Factories() {
  static std::array<TComPtr<IClassFactory>, 4> factories;
  return factories;
}

template <class THandler>
TComPtr<IClassFactory> MakeFactory() {
  return TComPtr<IClassFactory>(
      new TIconOverlayFactory(THandler::kClass, [] { return new THandler(); }));
}

}  // namespace

TIconOverlayFactory::TIconOverlayFactory(const TIconOverlayClass& info, TCreator creator)
    : TComObjectFactory(std::move(creator), info.classID, info.description, "Apartment") {}

// For the description "Ok" the key's last part is "VexilIconOverlayOk". Registering and
// unregistering both build it here, so they name the same key.
std::string TIconOverlayFactory::IdentifierKey() const {
  return std::string(kOverlayIdentifiersKey) + "\\" + kIdentifierPrefix + Description();
}

void TIconOverlayFactory::UpdateRegistry(bool Register) {
  if (!Register) {
    Registry(RegRoot::LocalMachine).DeleteKey(IdentifierKey());
    TComObjectFactory::UpdateRegistry(false);
    return;
  }
  TComObjectFactory::UpdateRegistry(true);
  try {
    Registry machine(RegRoot::LocalMachine);
    const std::string classID = GUIDToString(ClassID());
    // The approval is written only after the identifier key was; if that write fails, the class
    // entries made above still stay.
    if (machine.WriteString(IdentifierKey(), "", classID)) {
      machine.WriteString(kApprovedKey, classID, kApprovedText);
    }
  } catch (...) {
  }
}

void IconOverlayInitialize() {
  try {
    Registry machine(RegRoot::LocalMachine);
    for (const char* earlier : {"Osmira1", "Osmira2", "Osmira3", "Osmira4"}) {
      machine.DeleteKey(std::string(kOverlayIdentifiersKey) + "\\" + earlier);
    }
  } catch (...) {
  }
  try {
    // The result is dropped: the call only makes sure the server exists before the array does.
    ComServer();
    auto& factories = Factories();
    // An exception in one of these steps leaves the later slots empty and keeps the factories
    // already stored.
    factories[0] = MakeFactory<TIconOk>();
    factories[1] = MakeFactory<TIconUpdate>();
    factories[2] = MakeFactory<TIconError>();
    factories[3] = MakeFactory<TIconEnable>();
  } catch (...) {
  }
}

void IconOverlayFinalize() {
  for (auto& factory : Factories()) factory.Reset();
}

}  // namespace vexil::osmira
