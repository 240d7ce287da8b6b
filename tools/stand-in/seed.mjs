/**
 * The demo world the stand-in starts with and returns to on reset. Names and ids are fixed so
 * end-to-end tests can refer to them.
 */

/**
 * @typedef {object} SeedUser
 * @property {number} id
 * @property {string} username
 * @property {string} password
 * @property {boolean} isPremium
 *
 * @typedef {object} SeedImage
 * @property {string} name
 * @property {string} filename
 * @property {string | null} owner
 * @property {[number, number, number]} colour
 *
 * @typedef {object} SeedAlbum
 * @property {number} id
 * @property {string} title
 * @property {string} owner
 * @property {boolean} isPrivate
 * @property {number | null} parentId
 * @property {string[]} imageNames
 */

/** @type {SeedUser[]} */
export const SEED_USERS = [
  { id: 1, username: 'demo', password: 'demo123', isPremium: false },
  { id: 2, username: 'premium', password: 'premium123', isPremium: true },
];

/** Oldest first: the later an image stands here, the more recently it counts as uploaded. */
/** @type {SeedImage[]} */
export const SEED_IMAGES = [
  { name: 'demo001', filename: 'Sunset over the bay.png', owner: 'demo', colour: [240, 120, 40] },
  { name: 'demo002', filename: 'Mountain lake.png', owner: 'demo', colour: [40, 120, 200] },
  { name: 'demo003', filename: 'Beach ball.png', owner: 'demo', colour: [250, 210, 60] },
  { name: 'demo004', filename: 'Sandcastle.png', owner: 'demo', colour: [210, 180, 120] },
  { name: 'demo005', filename: 'Whiteboard diagram.png', owner: 'demo', colour: [230, 230, 230] },
  { name: 'prem001', filename: 'Studio portrait.png', owner: 'premium', colour: [90, 60, 140] },
];

/** @type {SeedAlbum[]} */
export const SEED_ALBUMS = [
  {
    id: 101,
    title: 'Holidays',
    owner: 'demo',
    isPrivate: false,
    parentId: null,
    imageNames: ['demo001', 'demo002'],
  },
  {
    id: 102,
    title: 'Beach',
    owner: 'demo',
    isPrivate: false,
    parentId: 101,
    imageNames: ['demo003', 'demo004'],
  },
  {
    id: 103,
    title: 'Work notes',
    owner: 'demo',
    isPrivate: true,
    parentId: null,
    imageNames: [],
  },
  {
    id: 104,
    title: 'Portfolio',
    owner: 'premium',
    isPrivate: false,
    parentId: null,
    imageNames: ['prem001'],
  },
];
