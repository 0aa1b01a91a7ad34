# The Debian package of the product: `cpack` in a product build tree makes
# corvinelle-mail_<version>_<arch>.deb (scripts/package configures, builds and packs one for a
# service host). Its dependencies are read from the program by dpkg-shlibdeps, so they follow what
# the binary really links.
#
# Included by the project, it also sets what the packaged documents carry: CVN_PACKAGE_NAME,
# CVN_PACKAGE_MAINTAINER and CVN_RELEASE_DATE_RFC2822 (the changelog's form of CVN_RELEASE_DATE).
# Run as a script it prints the changelog form of the date given, and a script that includes it
# gets cvn_rfc2822_date alone:
#   cmake -DCVN_RELEASE_DATE=2026-12-18 -P cmake/Packaging.cmake

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()

# Sets `out` to `date` (YYYY-MM-DD) as a Debian changelog's trailer writes it:
# "Fri, 18 Dec 2026 00:00:00 +0000". Stops configuring when `date` is no day of the calendar.
function(cvn_rfc2822_date date out)
  if(NOT date MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    message(FATAL_ERROR "CVN_RELEASE_DATE=\"${date}\": write the release date as YYYY-MM-DD")
  endif()
  set(parts ${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3})
  # Leading zeros off, so that no step reads "08" as anything but eight.
  list(TRANSFORM parts REPLACE "^0+" "")
  list(GET parts 0 year)
  list(GET parts 1 month)
  list(GET parts 2 day)
  if(year STREQUAL "" OR month STREQUAL "" OR month GREATER 12 OR day STREQUAL "")
    message(FATAL_ERROR "CVN_RELEASE_DATE=\"${date}\" is no day of the calendar")
  endif()
  set(lengths 31 28 31 30 31 30 31 31 30 31 30 31)
  math(EXPR by4 "${year} % 4")
  math(EXPR by100 "${year} % 100")
  math(EXPR by400 "${year} % 400")
  if((by4 EQUAL 0 AND NOT by100 EQUAL 0) OR by400 EQUAL 0)
    list(TRANSFORM lengths REPLACE "^28$" "29" AT 1)
  endif()
  math(EXPR index "${month} - 1")
  list(GET lengths ${index} length)
  if(day GREATER length)
    message(FATAL_ERROR "CVN_RELEASE_DATE=\"${date}\" is no day of the calendar")
  endif()
  # Day of the week by Sakamoto's method, 0 being Sunday.
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  list(GET offsets ${index} offset)
  set(y ${year})
  if(month LESS 3)
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${day}) % 7")
  set(weekdays Sun Mon Tue Wed Thu Fri Sat)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET weekdays ${weekday} weekday_name)
  list(GET months ${index} month_name)
  if(day LESS 10)
    set(day "0${day}")
  endif()
  set(${out} "${weekday_name}, ${day} ${month_name} ${year} 00:00:00 +0000" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  cvn_rfc2822_date("${CVN_RELEASE_DATE}" text)
  message("${text}")
  return()
endif()
if(CMAKE_SCRIPT_MODE_FILE)
  return()
endif()

set(CVN_PACKAGE_NAME corvinelle-mail)
set(CVN_PACKAGE_MAINTAINER "corvinelle <packages@corvinelle.example>")
cvn_rfc2822_date("${CVN_RELEASE_DATE}" CVN_RELEASE_DATE_RFC2822)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${CVN_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR corvinelle)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "corvinelle web mail in a desktop window")
# CPack indents each line and turns the empty one into Debian's " ." paragraph break.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"corvinelle mail shows the corvinelle web mail service in a window of its
own. Closing the window keeps it running in the tray, from where it opens
again or starts a new message; launching it again brings the running window
back. New mail raises desktop notifications, and outside links open in the
usual applications.

This build opens https://${CORVINELLE_SERVICE_HOST}/mail.")
# corvinelle-mail_1.0.0_amd64.deb: no Debian revision, the package is made here from its own tree.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CVN_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION mail)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PROJECT_HOMEPAGE_URL})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The build tree keeps the unstripped program, whose build id matches the packaged one, for reading
# a crash of exactly that build.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Folders the install creates are 0755 whatever the umask of whoever packs.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# No maintainer scripts: the desktop database, the icon cache and the manual index are refreshed by
# the triggers of the packages that own them.
include(CPack)
