// The longest text each kind of field takes; the server refuses longer ones with the same limits.
export const kCodeMax = 64;
export const kNameMax = 200;
export const kTextMax = 2000;

const kLongTexts = new Set(['remark', 'description', 'notes', 'content', 'address', 'addressLine', 'purchaseUrl']);
const kShortTexts = new Set(['sku', 'asin', 'upc', 'unit', 'zone', 'contactPhone', 'postalCode', 'countryCode', 'color']);

/** The maximum length of a form field by its name: codes 64, long texts 2 000, other texts 200. */
export function fieldMax(name: string): number {
  if (kLongTexts.has(name)) return kTextMax;
  if (kShortTexts.has(name) || /Code$/.test(name)) return kCodeMax;
  return kNameMax;
}
