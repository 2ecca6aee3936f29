# The maker's hosts, named in this one place; change them here only.
#
#   OMBRIX_MAKER_WEB_DOMAIN        the maker's web domain: a page address that
#                                  a server reply names is trusted only on it
#   OMBRIX_MAKER_WEB_HOST_PATTERN  the maker's web host of a country: "%S"
#                                  stands for the country's domain suffix
#                                  ("com", "co.uk"), which ends the host name
#   OMBRIX_APP_REQUEST_HOST        the host of the built-in application-request
#                                  (multiplexer) address
#
# Who takes them from here:
#  - the code: the generated header "common/base/public/makerhosts.h"
#    (template makerhosts.h.in beside it), included like any header of the
#    base layer;
#  - resource scripts: configured with ombrix_configure_resource_script below,
#    which fills @OMBRIX_MAKER_WEB_HOST_PATTERN@ and the others;
#  - the default device: its profile default_device.profile in the build
#    folder leads the application-request host and the web host of every
#    country to the stand-in server at OMBRIX_DEFAULT_DEVICE_SERVER.
set(OMBRIX_MAKER_WEB_DOMAIN "ombrix.com")
set(OMBRIX_MAKER_WEB_HOST_PATTERN "www.ombrix.%S")
set(OMBRIX_APP_REQUEST_HOST "www.ombrix.com")

# The domain suffixes of the countries the program knows ("com" for those
# with none of their own): the default device resolves the web host of each.
set(OMBRIX_COUNTRY_DOMAIN_SUFFIXES
  com ae at be bg ca ch cl cn co.cr co.id co.il co.in co.ke co.kr co.nz co.th
  co.uk co.za com.af com.ar com.au com.bh com.bn com.bo com.br com.co com.do
  com.ec com.eg com.gt com.kw com.lb com.ly com.mx com.ng com.ni com.om com.pa
  com.pe com.pr com.py com.qa com.sa com.sv com.tr com.tw com.ua com.uy com.ve
  cz de dk ee es fi fr gr hk hn hr hu ie is it jo lt lv mo nl no ph pl pt ro
  rs ru se si sk vn)

# Where the default device finds the stand-in server (a loopback address and
# port; the server is started there to serve it).
set(OMBRIX_DEFAULT_DEVICE_SERVER "127.0.0.1:8123")

# The web host of one country domain suffix.
function(ombrix_maker_web_host suffix out)
  string(REPLACE "%S" "${suffix}" host "${OMBRIX_MAKER_WEB_HOST_PATTERN}")
  set(${out} "${host}" PARENT_SCOPE)
endfunction()

set(OMBRIX_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
configure_file(${PROJECT_SOURCE_DIR}/common/base/public/makerhosts.h.in
               ${OMBRIX_GENERATED_DIR}/common/base/public/makerhosts.h @ONLY)

set(OMBRIX_DEFAULT_DEVICE_HOST_LINES "host.${OMBRIX_APP_REQUEST_HOST} = ${OMBRIX_DEFAULT_DEVICE_SERVER}\n")
foreach(suffix ${OMBRIX_COUNTRY_DOMAIN_SUFFIXES})
  ombrix_maker_web_host(${suffix} host)
  if(NOT host STREQUAL OMBRIX_APP_REQUEST_HOST)
    string(APPEND OMBRIX_DEFAULT_DEVICE_HOST_LINES "host.${host} = ${OMBRIX_DEFAULT_DEVICE_SERVER}\n")
  endif()
endforeach()
set(OMBRIX_DEFAULT_DEVICE_PROFILE ${PROJECT_BINARY_DIR}/default_device.profile)
configure_file(${PROJECT_SOURCE_DIR}/cmake/default_device.profile.in ${OMBRIX_DEFAULT_DEVICE_PROFILE} @ONLY)

# A resource script that names the maker's hosts: <template> (with @...@
# settings) is configured into <out>, in the build folder. Its file names
# start with @OMBRIX_RESOURCE_SOURCE_DIR@/, the template's folder.
function(ombrix_configure_resource_script template out)
  get_filename_component(template_path ${template} ABSOLUTE)
  get_filename_component(OMBRIX_RESOURCE_SOURCE_DIR ${template_path} DIRECTORY)
  configure_file(${template_path} ${out} @ONLY)
endfunction()
