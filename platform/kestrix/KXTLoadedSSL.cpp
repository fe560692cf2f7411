// OpenSSL's TLS library, loaded at the first TLS connection
// (platform/foundation/PFLoadedFunctions.h says how and why).

#include <openssl/ssl.h>

#include "platform/foundation/PFLoadedFunctions.h"

// Lists the OpenSSL functions that are to be found in the shared library at run time. The number
// after a name is how many parameters that function has in ssl.h: SSL_CTX_ctrl has 4, TLS_method
// none. A name or count that differs from the header's declaration would not describe the function
// being called. Calls that ssl.h defines as macros over SSL_CTX_ctrl, such as
// SSL_CTX_set_min_proto_version, need no entry of their own.
PF_LOADED_LIBRARY(libssl, "libssl.so.3")

PF_LOADED_FUNCTION(libssl, SSL_CTX_ctrl, 4)
PF_LOADED_FUNCTION(libssl, SSL_CTX_free, 1)
PF_LOADED_FUNCTION(libssl, SSL_CTX_get_default_passwd_cb_userdata, 1)
PF_LOADED_FUNCTION(libssl, SSL_CTX_get_ex_data, 2)
PF_LOADED_FUNCTION(libssl, SSL_CTX_new, 1)
PF_LOADED_FUNCTION(libssl, SSL_CTX_set_cert_verify_callback, 3)
PF_LOADED_FUNCTION(libssl, SSL_CTX_set_default_passwd_cb_userdata, 2)
PF_LOADED_FUNCTION(libssl, SSL_CTX_set_ex_data, 3)
PF_LOADED_FUNCTION(libssl, SSL_CTX_set_num_tickets, 2)
PF_LOADED_FUNCTION(libssl, SSL_CTX_set_options, 2)
PF_LOADED_FUNCTION(libssl, SSL_CTX_set_verify, 3)
PF_LOADED_FUNCTION(libssl, SSL_do_handshake, 1)
PF_LOADED_FUNCTION(libssl, SSL_free, 1)
PF_LOADED_FUNCTION(libssl, SSL_get_SSL_CTX, 1)
PF_LOADED_FUNCTION(libssl, SSL_get_error, 2)
PF_LOADED_FUNCTION(libssl, SSL_get_ex_data, 2)
PF_LOADED_FUNCTION(libssl, SSL_get_ex_data_X509_STORE_CTX_idx, 0)
PF_LOADED_FUNCTION(libssl, SSL_has_pending, 1)
PF_LOADED_FUNCTION(libssl, SSL_new, 1)
PF_LOADED_FUNCTION(libssl, SSL_read_ex, 4)
PF_LOADED_FUNCTION(libssl, SSL_set_accept_state, 1)
PF_LOADED_FUNCTION(libssl, SSL_set_bio, 3)
PF_LOADED_FUNCTION(libssl, SSL_set_connect_state, 1)
PF_LOADED_FUNCTION(libssl, SSL_set_ex_data, 3)
PF_LOADED_FUNCTION(libssl, SSL_use_cert_and_key, 5)
PF_LOADED_FUNCTION(libssl, SSL_write_ex, 4)
PF_LOADED_FUNCTION(libssl, TLS_method, 0)
