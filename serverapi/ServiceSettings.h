#pragma once

#include <string>

namespace vexil {

// Properties of the remote service that the client takes as given: the XML
// namespaces of its SOAP interface and the name of its API host. They are
// settings, so that a test service or another deployment can change them; the
// defaults are the values the service publishes.
struct TServiceSettings {
  // Namespace of the interface `DesktopAppJax2`, its data classes and arrays.
  std::string serviceNamespace = "http://jax.api.corvane.com/";
  // Namespace of the XML binding's own arrays `longArray` and `stringArray`.
  std::string arrayNamespace = "http://jaxb.dev.java.net/array";
  // Host name of the API server that the client uses unless told otherwise.
  std::string apiHost = "api.corvane.com";
  // Host name of the history service that answers the newest event ids.
  std::string historyHost = "history.corvane.com";
  // The service's domain: besides the API host in use, the settings page
  // may name an API address only on a host of this domain.
  std::string serviceDomain = "corvane.com";
};

// The settings in force for the process (the defaults until replaced).
TServiceSettings ServiceSettings();
void SetServiceSettings(const TServiceSettings& settings);

}  // namespace vexil
