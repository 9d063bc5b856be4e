# Shared set-up of the benchmark projects: each is built on its own by its
# run.sh, pulls in the product for its libraries and adds its programs, so
# the product build stays free of them.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)

set(WHARFLINE_TESTS OFF CACHE BOOL "" FORCE)
add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/.. wharfline EXCLUDE_FROM_ALL)

find_package(QCoro6 REQUIRED COMPONENTS Core)
qcoro_enable_coroutines()
