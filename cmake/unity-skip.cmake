# Sources compiled on their own even in a unity build: each defines file-local names
# (in an anonymous namespace or static) that another file of its target defines too.
set(KELVARA_UNITY_SKIP
  tests/app/endofrun_test.cpp
  tests/engine/Draw/screenframe_test.cpp
  tests/host/frametick_test.cpp
  kvlib/engine/Bitmap/bitmap.cpp
  kvlib/engine/Bitmap/bitmap_driver.cpp
  kvlib/engine/Bitmap/bitmap_file.cpp
  kvlib/engine/Bitmap/closestcolor.cpp
  kvlib/engine/Bitmap/kvimage.cpp
  kvlib/engine/Bitmap/kvimage_write.cpp
  kvlib/engine/Bitmap/palcreate.cpp
  kvlib/engine/Bitmap/palette.cpp
  kvlib/engine/Driver/d3d9driver.cpp
  kvlib/engine/Driver/d3d9enum.cpp
  kvlib/engine/Driver/d3d9mesh.cpp
  kvlib/engine/Driver/d3d9polys.cpp
  kvlib/engine/Driver/d3d9skinned.cpp
  kvlib/engine/Driver/d3d9texture.cpp
  kvlib/engine/Driver/dx9buffers.cpp
  kvlib/engine/Driver/dx9passes.cpp
  kvlib/engine/Driver/dx9renderqueue.cpp
  kvlib/engine/Driver/dx9shaders.cpp
  kvlib/engine/Driver/dx9system.cpp
  kvlib/engine/Engine/containers.cpp
  kvlib/host/basehost_messages.cpp
  kvlib/host/configmanager.cpp
  kvlib/mainmenu/mainmenuproxy.cpp
  kvlib/procedurals/electricfx.cpp
  kvlib/procedurals/fire.cpp
  kvlib/procedurals/plasma.cpp
  kvlib/procedurals/proceng.cpp
  kvlib/procedurals/procutil.cpp
  kvlib/procedurals/smoke.cpp
  kvlib/procedurals/water.cpp
  platform/winsock/hostsockets.cpp
  platform/winsock/winsock_sockets.cpp
  platform/winsock/winsock_startup.cpp
  tests/base/list_test.cpp
  tests/engine/Bitmap/bitmap_driver_test.cpp
  tests/engine/Bitmap/bitmap_test.cpp
  tests/engine/Bitmap/palcreate_test.cpp
  tests/engine/Bitmap/palette_test.cpp
  tests/engine/Driver/d3d9polys_test.cpp
  tests/engine/Driver/d3d9texture_test.cpp
  tests/engine/Driver/dx9buffers_test.cpp
  tests/engine/Driver/dx9renderqueue_test.cpp
  tests/engine/Engine/vecmath_test.cpp
  tests/host/exception_test.cpp
  tests/host/inifile_test.cpp
  tests/host/splash_test.cpp
  tests/host/vfile_test.cpp
  tests/host/vfile_vfs_test.cpp
  tests/platform/d3d9/d3d9_device_test.cpp
  tests/platform/d3d9/d3d9_imgui_test.cpp
  tests/platform/d3d9/d3d9_programs_test.cpp
  tests/platform/win32/process_test.cpp
  tests/platform/win32/sync_test.cpp
  tests/platform/win32/thread_test.cpp
  tests/procedurals/bumpmap_test.cpp
  tests/procedurals/electricfx_test.cpp
  tests/procedurals/particles_test.cpp
  tests/procedurals/plasma_test.cpp
  tests/procedurals/setformat_test.cpp
  tests/tools/mkinstall_test.cpp
  tests/tools/mkpictures_test.cpp
  tests/tools/startupfiles_test.cpp
  # Heavy on their own: each compiles the readers and loaders of one area's tables,
  # or the database or the column lists over all tables, or (the tests) loaders of
  # their own or the whole database's files; batched together they would make one
  # very long unit.
  kvlib/definitions/characterdefs.cpp
  kvlib/definitions/columnlist.cpp
  kvlib/definitions/database.cpp
  kvlib/definitions/gameplaysettingdefs.cpp
  kvlib/definitions/itemdefs.cpp
  kvlib/definitions/npcdefs.cpp
  kvlib/definitions/vehicledefs.cpp
  kvlib/definitions/weapondefs.cpp
  kvlib/definitions/worlddefs.cpp
  tests/definitions/database_test.cpp
  tests/definitions/defload_test.cpp
  tests/definitions/defstartup_test.cpp
  tests/definitions/gameplaysettings_test.cpp
)

# Targets built without unity batches: the tests of the driver depend on the order in
# which their files register, which batching changes.
set(KELVARA_UNITY_SKIP_TARGETS test_engine_Driver)

# Marks the listed sources below the calling directory.
function(kelvara_unity_skips)
  foreach(rel ${KELVARA_UNITY_SKIP})
    set(path ${PROJECT_SOURCE_DIR}/${rel})
    string(FIND ${path} "${CMAKE_CURRENT_SOURCE_DIR}/" at)
    if(at EQUAL 0)
      set_source_files_properties(${path} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()
