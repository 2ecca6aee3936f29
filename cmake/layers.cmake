# The system's layers, bottom up. Each is one library built from its folders
# (see ombrix_layer); the deliverables link the layers they need.
ombrix_layer(NAME ombrix_base
  DIRS common/base
  DEPS wince)
# Generated headers of the base layer (the maker's hosts).
target_include_directories(ombrix_base PUBLIC ${OMBRIX_GENERATED_DIR})
if(TARGET ombrix_base_tests)
  target_compile_definitions(ombrix_base_tests PRIVATE OMBRIX_DEFAULT_DEVICE_PROFILE="${OMBRIX_DEFAULT_DEVICE_PROFILE}")
endif()
ombrix_layer(NAME ombrix_platform
  DIRS common/concurrent common/platform common/persistence common/net
       common/location common/codec common/i18n
  DEPS ombrix_base ZLIB::ZLIB PNG::PNG)
include(cmake/linebreaktable.cmake)
add_subdirectory(common/platform/winm/internal/testlibs)
ombrix_layer(NAME ombrix_keft
  DIRS common/keft
  DEPS ombrix_platform)
ombrix_layer(NAME ombrix_vusk
  DIRS vusk/common vusk/winm/common
  DEPS ombrix_keft)
if(TARGET ombrix_vusk_tests)
  target_compile_definitions(ombrix_vusk_tests PRIVATE OMBRIX_DEFAULT_DEVICE_PROFILE="${OMBRIX_DEFAULT_DEVICE_PROFILE}")
endif()
add_subdirectory(vusk/winm/common/testlibs)
# The program's application and UI code.
ombrix_layer(NAME ombrix_app
  DIRS vusk/winm/ombrixmobile
  DEPS ombrix_vusk)
add_subdirectory(vusk/winm/ombrixmobile/testlibs)
# The program, installed on the device as "ombrixmobile".
if(NOT OMBRIX_FUZZ)
  add_executable(ombrixmobile vusk/winm/ombrixmobile/ombrixmobile_main.cc)
  target_link_libraries(ombrixmobile PRIVATE ombrix_app)
  if(TARGET ombrix_app_tests)
    target_compile_definitions(ombrix_app_tests PRIVATE OMBRIX_PROGRAM="$<TARGET_FILE:ombrixmobile>")
    add_dependencies(ombrix_app_tests ombrixmobile)
  endif()
  # The run command on a fresh device, ended as Ctrl-C ends it.
  add_test(NAME "ombrixmobile: the run command starts the system and ends with exit code 0 on 0x8015"
           COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/run_device_test.sh ${PROJECT_BINARY_DIR})
endif()
