#!/usr/bin/env node
// Prints the public key that real-window test builds are configured with (TAVRIN_UPDATER_PUBKEY).
import { testUpdaterPublicKey } from '../lib/updater-key.mjs';

console.log(testUpdaterPublicKey());
