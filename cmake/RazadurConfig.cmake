# The imported target Razadur::razadur: include/razadur.h and libRAZADUR.so, which loads
# libCorvalinx.so from its own folder at run time.
include("${CMAKE_CURRENT_LIST_DIR}/RazadurTargets.cmake")
