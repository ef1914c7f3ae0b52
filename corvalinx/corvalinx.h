/*
 * corvalinx.h - entry points of libCorvalinx.so, the SSL library loaded at run time by
 * libRAZADUR.so from its own folder.
 *
 * Password encryption: AES-256-GCM under the SHA-256 of the key text, with a random 12-byte
 * nonce; the result is nonce, cipher text and 16-byte tag as unpadded base64url text (no
 * blanks, no control bytes), NUL-terminated.
 *
 * SSL sockets: a TLS client session per handle. The server's certificate chain and host name
 * are always verified, against the PEM file of trusted CA certificates that SSL_Connect names,
 * or the system's store when it names none. One handle may be read by one thread while others
 * write to it and close it: every entry point holds a reference to the session it works on, so
 * SSL_Close frees nothing under a running call, and each use of the TLS state is serialised,
 * with the waits for the socket outside that lock.
 */
#ifndef CORVALINX_H
#define CORVALINX_H

#ifdef __cplusplus
extern "C" {
#endif

#define ENC_OK 0
/* A null argument, a negative length or an output size below 1. */
#define ENC_BAD_ARGUMENT 1
/* The result would not fit the output buffer. */
#define ENC_OUTPUT_TOO_SMALL 2
/* The encrypted text would be longer than the 255 characters of a logon record field. */
#define ENC_TOO_LONG 3
/* The cipher failed, or (decryption) the text is not one this key encrypted. */
#define ENC_FAILED 4

/* The longest encrypted text: the password field of the logon record less its NUL. */
#define ENC_MAX_ENCRYPTED_LENGTH 255

/*
 * Encrypts clearLength bytes of clear under the NUL-terminated key and writes the text,
 * NUL-terminated, into output (outputSize bytes). On any result but ENC_OK the output holds
 * an empty text (when outputSize allows).
 */
int ENC_EncryptPassword(const char* key, const char* clear, int clearLength, char* output,
                        int outputSize);

/*
 * The reverse, for the simulated host: decrypts encryptedLength bytes of text made by
 * ENC_EncryptPassword under the same key and writes the clear text, NUL-terminated.
 */
int ENC_DecryptPassword(const char* key, const char* encrypted, int encryptedLength,
                        char* output, int outputSize);

/* The kinds of the last error of a handle (SSL_GetLastErrorType). */
#define SSL_ERROR_KIND_NONE 0
/* A network failure: resolution, connect, send or receive, or a timeout. */
#define SSL_ERROR_KIND_SOCKET 1
/* The TLS protocol failed, or the peer ended the session. */
#define SSL_ERROR_KIND_TLS 2
/* The server's certificate or host name could not be verified. */
#define SSL_ERROR_KIND_CERTIFICATE 3
/* A bad argument, an unusable CA or client-certificate file, or a handle in the wrong state. */
#define SSL_ERROR_KIND_USAGE 4

/* The WinSock code of a read that saw no data within its wait (about one second). */
#define SSL_READ_TIMEOUT_CODE 10060

/* A new session handle, never 0; it holds nothing until SSL_Connect. */
int SSL_GetHandle(void);

/* Sets TCP keep-alive (1) or clears it (0) for the next SSL_Connect of the handle. */
void SSL_SetKeepAlive(int handle, int on);

/*
 * Names the PEM file that holds the client certificate (with its chain) and its private key,
 * offered when the server asks for one, for the next SSL_Connect; NULL or "" offers none.
 */
void SSL_SetClientCertName(int handle, const char* name);

/*
 * Connects to host:port and runs the TLS handshake, both within timeoutSeconds (1 to 60; other
 * values give 10). certName names a PEM file of trusted CA certificates; NULL or "" uses the
 * system's store. 1 when the session is up and data can flow; 0 on failure, with the reason in
 * SSL_GetLastError: a text containing "Host Unreachable" when the server could not be reached
 * (resolution, refusal, timeout), "Socket Error: Server has disconnected" when it closed during
 * the handshake; any other text (certificate, protocol, files) is a failure that retrying the
 * same server will not mend. A handle connects once; a failed one is closed by its owner.
 */
int SSL_Connect(int handle, const char* host, int port, int timeoutSeconds, const char* certName);

/*
 * Reads up to size bytes into buffer, waiting about one second for data: the byte count (> 0),
 * 0 when the peer ended the session, -1 on an error. On -1 errno holds the cause: ETIMEDOUT
 * when no data came in time (SSL_GetLastErrorValue then gives 10060 and the session goes on),
 * ENOTCONN when the handle is closed or not connected, ECONNRESET or EPROTO otherwise.
 */
int SSL_Read(int handle, void* buffer, int size);

/*
 * Writes all count bytes or none that the peer can use: count on success, -1 on failure. A
 * write that fails once bytes may have left ends the session, so the peer is never misframed.
 * Waits at most 10 seconds for a peer that does not read.
 */
int SSL_Write(int handle, const void* buffer, int count);

/*
 * Ends the session (with a TLS close when no write is under way) and retires the handle; calls
 * on it that are running return, and later calls fail. The memory goes with the last of them.
 */
void SSL_Close(int handle);

/*
 * The text of the handle's last failure ("" when none); never NULL. The text stays valid on
 * the calling thread until its next call of this function.
 */
const char* SSL_GetLastError(int handle);
/* The WinSock code of the handle's last failure, 0 when none; 10038 for an unknown handle. */
int SSL_GetLastErrorValue(int handle);
/* The SSL_ERROR_KIND_* of the handle's last failure. */
int SSL_GetLastErrorType(int handle);
/* 1 when the last failure was a wait that ran out (the call may be repeated), else 0. */
int SSL_IsLastErrorBlocking(int handle);

#ifdef __cplusplus
}
#endif

#endif /* CORVALINX_H */
