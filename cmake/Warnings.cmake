# Project-wide compiler settings: warnings, sanitizers.
add_compile_options(-Wall -Wextra)
if(QUOREL_WERROR)
  add_compile_options(-Werror)
endif()
if(QUOREL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(QUOREL_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# quorel_sources(<var> <dir>): the .cpp files of a folder, so that new files join their target without
# editing the list (several people add files to one folder at the same time).
function(quorel_sources var dir)
  file(GLOB _src CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  set(${var} ${_src} PARENT_SCOPE)
endfunction()
if(QUOREL_FUZZ)
  # An undefined operation ends the fuzz run like a crash, instead of a report the run goes past.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
