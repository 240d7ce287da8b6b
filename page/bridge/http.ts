// The host fetches nothing for the page: every URL is outside its scope, and the promise rejects
// with "url not allowed on the configured scope: <url>". The page uses the web view's own
// networking instead.
import { invoke } from './core';

export const fetch = (url: string): Promise<never> => invoke<never>('http:fetch', { url });
