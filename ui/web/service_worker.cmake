# Writes the site's service worker: sw.js.in with the list of the site's
# files and a digest of their bytes, so that each build's cache is its own.
#   cmake -DSITE=DIR -DIN=sw.js.in -DFILES="a;b;..." -P service_worker.cmake
set(all "")
set(quoted "")
foreach(f IN LISTS FILES)
  file(SHA256 ${SITE}/${f} one)
  string(APPEND all "${f} ${one}\n")
  list(APPEND quoted "'${f}'")
endforeach()
string(SHA256 digest "${all}")
string(SUBSTRING ${digest} 0 16 LETTRIMO_SITE_DIGEST)
list(JOIN quoted ", " LETTRIMO_SITE_FILES)
configure_file(${IN} ${SITE}/sw.js @ONLY)
