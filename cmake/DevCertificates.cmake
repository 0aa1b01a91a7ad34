# The demo and test build trusts a private certificate authority for the service host only.
# It is generated once per build tree with openssl: a CA, and a certificate for localhost signed by it
# that the demo service presents.
if(CVN_DEV_CA)
  find_program(OPENSSL openssl REQUIRED)
  set(CVN_DEV_CERT_DIR ${CMAKE_BINARY_DIR}/certs)
  # One openssl command, run in the certificate folder.
  function(cvn_openssl)
    execute_process(COMMAND ${OPENSSL} ${ARGN} WORKING_DIRECTORY ${CVN_DEV_CERT_DIR}
                    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "openssl failed: ${err}")
    endif()
  endfunction()
  if(NOT EXISTS ${CVN_DEV_CERT_DIR}/localhost.pem)
    file(MAKE_DIRECTORY ${CVN_DEV_CERT_DIR})
    set(ext ${CVN_DEV_CERT_DIR}/localhost.ext)
    file(WRITE ${ext} "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\nsubjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1\n")
    cvn_openssl(req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=corvinelle mail development CA"
                -keyout ca-key.pem -out ca.pem -addext basicConstraints=critical,CA:TRUE
                -addext keyUsage=critical,keyCertSign,cRLSign)
    cvn_openssl(req -newkey rsa:2048 -nodes -subj /CN=localhost -keyout localhost-key.pem -out localhost.csr)
    cvn_openssl(x509 -req -in localhost.csr -CA ca.pem -CAkey ca-key.pem -CAcreateserial -days 825
                -extfile localhost.ext -out localhost.pem)
  endif()
  # Certificates the build must not trust, for the backend's tests: one for localhost from an
  # authority of its own, and one from the build's authority that expired long ago (only openssl's ca
  # command sets dates in the past, and it wants a database of its own).
  if(NOT EXISTS ${CVN_DEV_CERT_DIR}/localhost-expired.pem)
    set(db ${CVN_DEV_CERT_DIR}/expired-ca)
    file(MAKE_DIRECTORY ${db})
    file(WRITE ${db}/index.txt "")
    file(WRITE ${db}/serial "01\n")
    file(WRITE ${db}/ca.cnf "[ca]\ndefault_ca = expired\n[expired]\ndatabase = expired-ca/index.txt\nnew_certs_dir = expired-ca\nserial = expired-ca/serial\ndefault_md = sha256\npolicy = any\n[any]\ncommonName = supplied\n")
    cvn_openssl(req -x509 -newkey rsa:2048 -nodes -days 3650 -subj /CN=localhost
                -addext subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1
                -keyout localhost-other-key.pem -out localhost-other.pem)
    cvn_openssl(ca -batch -config expired-ca/ca.cnf -cert ca.pem -keyfile ca-key.pem -in localhost.csr
                -extfile localhost.ext -startdate 20200101000000Z -enddate 20210101000000Z -notext
                -out localhost-expired.pem)
  endif()
  set(CORVINELLE_SERVICE_CA ${CVN_DEV_CERT_DIR}/ca.pem CACHE FILEPATH "" FORCE)
endif()
