# The demo and test build trusts a private certificate authority for the service host only.
# It is generated once per build tree with openssl: a CA, and a certificate for localhost signed by it
# that the demo service presents.
if(CVN_DEV_CA)
  find_program(OPENSSL openssl REQUIRED)
  set(CVN_DEV_CERT_DIR ${CMAKE_BINARY_DIR}/certs)
  if(NOT EXISTS ${CVN_DEV_CERT_DIR}/localhost.pem)
    file(MAKE_DIRECTORY ${CVN_DEV_CERT_DIR})
    set(ext ${CVN_DEV_CERT_DIR}/localhost.ext)
    file(WRITE ${ext} "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\nsubjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1\n")
    foreach(step
        "req;-x509;-newkey;rsa:2048;-nodes;-days;3650;-subj;/CN=corvinelle mail development CA;-keyout;ca-key.pem;-out;ca.pem;-addext;basicConstraints=critical,CA:TRUE;-addext;keyUsage=critical,keyCertSign,cRLSign"
        "req;-newkey;rsa:2048;-nodes;-subj;/CN=localhost;-keyout;localhost-key.pem;-out;localhost.csr"
        "x509;-req;-in;localhost.csr;-CA;ca.pem;-CAkey;ca-key.pem;-CAcreateserial;-days;825;-extfile;localhost.ext;-out;localhost.pem")
      execute_process(COMMAND ${OPENSSL} ${step} WORKING_DIRECTORY ${CVN_DEV_CERT_DIR}
                      RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
      if(NOT rc EQUAL 0)
        message(FATAL_ERROR "openssl failed: ${err}")
      endif()
    endforeach()
  endif()
  set(CORVINELLE_SERVICE_CA ${CVN_DEV_CERT_DIR}/ca.pem CACHE FILEPATH "" FORCE)
endif()
