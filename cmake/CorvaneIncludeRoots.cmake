# Each library of src/ has an include root of its own that holds only its own folder:
# <build>/include/<name>/<name> is a link to src/<name>. Code names a header with its
# folder ("model/X.h", "loopsearch/Y.h"), and a library finds only its own headers and
# those of the libraries it links, so a dependency missing from a library's list fails
# the build instead of working by accident. Used by the main build and by fuzz/.

# The include root of the folder `name` of `source_root`, made (or re-pointed) at
# configure time; its path goes into the variable `out`. A folder that does not exist
# yet gets an empty root.
function(corvane_include_root source_root name out)
  set(root "${CMAKE_BINARY_DIR}/include/${name}")
  file(MAKE_DIRECTORY "${root}")
  set(${out} "${root}" PARENT_SCOPE)
  if(NOT IS_DIRECTORY "${source_root}/${name}")
    return()
  endif()
  file(CREATE_LINK "${source_root}/${name}" "${root}/${name}" RESULT link_result SYMBOLIC)
  if(NOT link_result EQUAL 0)
    message(FATAL_ERROR "Cannot link ${root}/${name} to ${source_root}/${name}: ${link_result}")
  endif()
endfunction()
