/*
 * corvalinx.h - entry points of libCorvalinx.so, the SSL library loaded at run time by
 * libRAZADUR.so from its own folder.
 *
 * Password encryption: AES-256-GCM under the SHA-256 of the key text, with a random 12-byte
 * nonce; the result is nonce, cipher text and 16-byte tag as unpadded base64url text (no
 * blanks, no control bytes), NUL-terminated.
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

#ifdef __cplusplus
}
#endif

#endif /* CORVALINX_H */
