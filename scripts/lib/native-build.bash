# Sourced by scripts/test and scripts/demo: the options of the plain native build in build/. Both
# configure it alike, so that the test command after the demo rebuilds nothing the demo built.
# Debug information as line tables only (-g1): what the sanitizers' reports and a backtrace read;
# full debug information doubles the compile time of the test programs.
hx_native_build_options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")
