// The update-signing key of the real-window tests. It is made from a fixed seed so that the test
// build can be configured with its public key (`node e2e/tools/updater-test-key.mjs`); only test
// builds may trust it, since anyone with this file can sign with it.
import { createHash, createPrivateKey, createPublicKey, sign } from 'node:crypto';

const seed = createHash('sha256').update('tavrin real-window tests: updater key').digest();
const keyId = Buffer.from('e2e-test', 'latin1');
const privateKey = createPrivateKey({
  key: Buffer.concat([Buffer.from('302e020100300506032b657004220420', 'hex'), seed]),
  format: 'der',
  type: 'pkcs8',
});
const rawPublicKey = createPublicKey(privateKey)
  .export({ format: 'der', type: 'spki' })
  .subarray(-32);

const keyIdText = Buffer.from(keyId).reverse().toString('hex').toUpperCase();

// The Base64 text of the two-line public-key file: the form the build setting takes.
export function testUpdaterPublicKey() {
  const keyLine = Buffer.concat([Buffer.from('Ed'), keyId, rawPublicKey]).toString('base64');
  const file = `untrusted comment: minisign public key ${keyIdText}\n${keyLine}\n`;
  return Buffer.from(file).toString('base64');
}

// A signature file for `bytes` made with the test key, for the release `version` (named in the
// trusted comment, as a release is signed); `prehashed` signs the BLAKE2b-512 hash.
export function signWithTestKey(
  bytes,
  { version, prehashed = true, trustedComment = `timestamp:0\tversion:${version}` },
) {
  const message = prehashed ? createHash('blake2b512').update(bytes).digest() : bytes;
  const signature = sign(null, message, privateKey);
  const global = sign(null, Buffer.concat([signature, Buffer.from(trustedComment)]), privateKey);
  const line = Buffer.concat([Buffer.from(prehashed ? 'ED' : 'Ed'), keyId, signature]);
  return [
    'untrusted comment: signature from the real-window test key',
    line.toString('base64'),
    `trusted comment: ${trustedComment}`,
    global.toString('base64'),
    '',
  ].join('\n');
}
