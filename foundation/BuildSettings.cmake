# Values fixed at build time: the program's version (from the top-level
# VEXIL_VERSION) and the service's shared secrets and addresses. They are cache
# variables so that a build for another service sets them without touching code.

set(VEXIL_PASSWORD_SALT "3f9a1c7e52b84d06a1e9c4f27b6d8053" CACHE STRING
    "Salt put in front of a password before its MD5 (32 lower-case hex digits; must match the service)")
set(VEXIL_SCRAMBLE_KEY "k7q2vexm9trw4plzn8hc3dyb5" CACHE STRING
    "Key that scrambles the remembered login and password (25 lower-case letters and digits)")
set(VEXIL_DOWNLOAD_SALT "corv_dlsalt" CACHE STRING
    "Salt of the download parameter of own files (11 characters; must match the service)")
set(VEXIL_DOWNLOAD_PREFIX "n" CACHE STRING
    "One-character prefix of the download parameter of other users' files (must match the service)")
set(VEXIL_WEB_SITE "http://www.corvane.com" CACHE STRING
    "Address of the service's web site, with its scheme")
set(VEXIL_PRODUCT_SITE "http://vexil.corvane.com" CACHE STRING
    "Address of the product's web site (help and payment pages, the account page of a sync-only account), with its scheme")
set(VEXIL_SERVICE_DOMAIN "corvane.com" CACHE STRING
    "The service's own domain, under which a shared folder's sub-domain lies (without a leading dot)")
set(VEXIL_BLOG_SITE "http://blog.corvane.com" CACHE STRING
    "Address of the service's blog, which the About page links to, with its scheme")
set(VEXIL_TWITTER_SITE "https://twitter.com" CACHE STRING
    "Address of the social network whose tweet page shares a link, with its scheme")
set(VEXIL_ANALYTICS_ENDPOINT "" CACHE STRING
    "Address of the analytics collection endpoint that usage statistics are posted to (its \"/collect\"); empty: none, nothing is posted")
set(VEXIL_FACEBOOK_SITE "https://www.facebook.com" CACHE STRING
    "Address of the social network whose share page shares a link, with its scheme")
set(VEXIL_UPDATE_PUBLIC_KEY "" CACHE STRING
    "Ed25519 public key that signs the program's update installers: base64 of its 32 raw bytes (empty: every installer is refused)")

if(NOT VEXIL_UPDATE_PUBLIC_KEY STREQUAL "" AND NOT VEXIL_UPDATE_PUBLIC_KEY MATCHES "^[A-Za-z0-9+/]{43}=$")
  message(FATAL_ERROR "VEXIL_UPDATE_PUBLIC_KEY must be empty or the base64 of 32 bytes (44 characters)")
endif()
if(NOT VEXIL_PASSWORD_SALT MATCHES "^[0-9a-f]+$" OR NOT VEXIL_SCRAMBLE_KEY MATCHES "^[0-9a-z]+$")
  message(FATAL_ERROR "VEXIL_PASSWORD_SALT must be lower-case hex, VEXIL_SCRAMBLE_KEY lower-case letters and digits")
endif()
foreach(_site VEXIL_WEB_SITE VEXIL_PRODUCT_SITE VEXIL_BLOG_SITE VEXIL_TWITTER_SITE VEXIL_FACEBOOK_SITE)
  if(NOT ${_site} MATCHES "^[a-z]+://[^/]+$")
    message(FATAL_ERROR "${_site} must be scheme://host[:port] without a path")
  endif()
endforeach()
string(LENGTH "${VEXIL_SCRAMBLE_KEY}" _key_length)
if(NOT _key_length EQUAL 25)
  message(FATAL_ERROR "VEXIL_SCRAMBLE_KEY must have 25 characters")
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/BuildSettings.h.in
               ${CMAKE_BINARY_DIR}/generated/foundation/BuildSettings.h @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/AnalyticsSettings.h.in
               ${CMAKE_BINARY_DIR}/generated/foundation/AnalyticsSettings.h @ONLY)
target_include_directories(vexil_foundation PUBLIC ${CMAKE_BINARY_DIR}/generated)
