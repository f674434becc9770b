# Warnings for our own code only; JUCE comes in as system includes. Our code builds
# without a warning: every warning is an error, so a new one fails the build where it
# was written instead of scrolling past. CORVANE_WARNINGS_AS_ERRORS=OFF keeps them
# warnings (say, to try a newer compiler with new warnings).
option(CORVANE_WARNINGS_AS_ERRORS "Treat warnings in our own code as errors" ON)

set(CORVANE_WARNING_OPTIONS -Wall -Wextra -Wshadow)
if(CORVANE_WARNINGS_AS_ERRORS)
  list(APPEND CORVANE_WARNING_OPTIONS -Werror)
endif()

function(corvane_set_warnings target)
  target_compile_options(${target} PRIVATE ${CORVANE_WARNING_OPTIONS})
endfunction()
