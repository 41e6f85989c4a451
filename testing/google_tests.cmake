# Registers the GoogleTest cases of an executable with CTest; every test
# executable goes through this. CTest's names are then the cases' own names
# (a parameterised case ends in the short name its generator makes from the
# data), the same in every build, never a dump of the parameter's bytes.
# Further arguments go to gtest_discover_tests (PROPERTIES ...).
function(tessary_discover_tests target)
  gtest_discover_tests(${target} NO_PRETTY_VALUES DISCOVERY_TIMEOUT 60 ${ARGN})
endfunction()
