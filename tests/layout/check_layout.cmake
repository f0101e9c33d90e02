# The layout's include rules, checked on the sources (cmake -DSRC=<tree> -P):
# - the kernel's public face (kernel/kdvcl1*.h) is all that app/ and cli/ see
#   of it: no file there includes a header of kernel/data, kernel/display or
#   kernel/interaction;
# - inside the kernel the folders go one way: data <- display <- interaction
#   (data includes neither, display not interaction);
# - the application's folders go one way: core <- view <- forms, and core
#   includes no Qt header (it builds and is tested without a display);
# - the public headers stand alone: they include only each other and the
#   standard library.
set(failures "")
function(check_folder folder pattern why)
  file(GLOB_RECURSE files ${SRC}/${folder}/*.cpp ${SRC}/${folder}/*.h)
  foreach(f ${files})
    file(STRINGS ${f} hits REGEX "${pattern}")
    foreach(h ${hits})
      file(RELATIVE_PATH rel ${SRC} ${f})
      set(failures "${failures}\n  ${rel}: ${h}  (${why})")
    endforeach()
  endforeach()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

check_folder(app "#include \"kernel/(data|display|interaction)/" "app/ sees only the kernel's public headers")
check_folder(cli "#include \"kernel/(data|display|interaction)/" "cli/ sees only the kernel's public headers")
check_folder(app/core "#include [<\"](Q[A-Za-z]+|app/view/|app/forms/)" "core is toolkit-free and comes first")
check_folder(app/view "#include \"app/forms/" "view comes before forms")
check_folder(kernel/data "#include \"kernel/(display|interaction)/" "data comes first")
check_folder(kernel/display "#include \"kernel/interaction/" "display comes before interaction")

file(GLOB public ${SRC}/kernel/kdvcl1*.h)
foreach(f ${public})
  file(STRINGS ${f} hits REGEX "#include \"")
  foreach(h ${hits})
    if(NOT h MATCHES "#include \"kdvcl1[a-z_]*\\.h\"")
      file(RELATIVE_PATH rel ${SRC} ${f})
      set(failures "${failures}\n  ${rel}: ${h}  (a public header includes only public headers)")
    endif()
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "include rules broken:${failures}")
endif()
