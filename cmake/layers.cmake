# The system's layers, bottom up. Each is one library built from its folders
# (see ombrix_layer); the deliverables link the layers they need.
ombrix_layer(NAME ombrix_base
  DIRS common/base
  DEPS wince)
ombrix_layer(NAME ombrix_platform
  DIRS common/concurrent common/platform common/persistence common/net
       common/location common/codec common/i18n
  DEPS ombrix_base ZLIB::ZLIB PNG::PNG)
add_subdirectory(common/platform/winm/internal/testlibs)
ombrix_layer(NAME ombrix_keft
  DIRS common/keft
  DEPS ombrix_platform)
ombrix_layer(NAME ombrix_vusk
  DIRS vusk/common vusk/winm/common
  DEPS ombrix_keft)
