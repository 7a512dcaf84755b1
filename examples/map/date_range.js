// The date range of the map: dates as day numbers, and the range kept in
// the page's address (?from=YYYY-MM-DD&to=YYYY-MM-DD), which the first view
// already shows; the control that sets it is date_range_control.js.
// Day 1 is 1 January of the year 1 (proleptic Gregorian); day 0 stands for
// no date, which no range holds.
'use strict';
/* exported dayOfDate, dayOfText, textOfDay, yearOfDay, hasDayInRange, lastDay, rangeFromAddress, keepRangeInAddress */

const millisecondsADay = 86400000;
// The day number of 1 January 1970, where Date's time begins.
const dayOfUnixEpoch = 719163;

// The day number of a date, or 0 when there is no such date.
function dayOfDate(year, month, day) {
  if (!Number.isInteger(year) || !Number.isInteger(month) || !Number.isInteger(day) || year < 1 || year > 9999) return 0;
  const date = new Date(0);
  // setUTCFullYear, not Date.UTC, which reads the years 0 to 99 as 1900 to 1999.
  date.setUTCFullYear(year, month - 1, day);
  if (date.getUTCFullYear() !== year || date.getUTCMonth() !== month - 1 || date.getUTCDate() !== day) return 0;
  return Math.round(date.getTime() / millisecondsADay) + dayOfUnixEpoch;
}

// The day of 'YYYY-MM-DD', or 0.
function dayOfText(text) {
  const parts = /^(\d{4})-(\d{2})-(\d{2})$/.exec(String(text));
  return parts ? dayOfDate(Number(parts[1]), Number(parts[2]), Number(parts[3])) : 0;
}

function dateOfDay(day) {
  return new Date((day - dayOfUnixEpoch) * millisecondsADay);
}

function textOfDay(day) {
  const date = dateOfDay(day);
  const two = (number) => String(number).padStart(2, '0');
  return `${String(date.getUTCFullYear()).padStart(4, '0')}-${two(date.getUTCMonth() + 1)}-${two(date.getUTCDate())}`;
}

function yearOfDay(day) {
  return dateOfDay(day).getUTCFullYear();
}

// Whether any of the sorted days lies in the range { from, to }.
function hasDayInRange(days, range) {
  let low = 0;
  let high = days.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (days[middle] < range.from) low = middle + 1;
    else high = middle;
  }
  return low < days.length && days[low] <= range.to;
}

const lastDay = dayOfDate(9999, 12, 31);

// The range the address holds, { from, to } in day numbers, or null; one
// end alone leaves the other open.
function rangeFromAddress() {
  const query = new URLSearchParams(window.location.search);
  const from = dayOfText(query.get('from') || '');
  const to = dayOfText(query.get('to') || '');
  if (!from && !to) return null;
  const range = { from: from || 1, to: to || lastDay };
  return range.from <= range.to ? range : { from: range.to, to: range.from };
}

// Puts the range into the address (or takes it out), so that the view of
// one trip can be shared as a link; the other parts of the address stay.
function keepRangeInAddress(range) {
  const address = new URL(window.location.href);
  address.searchParams.delete('from');
  address.searchParams.delete('to');
  if (range) {
    address.searchParams.set('from', textOfDay(range.from));
    address.searchParams.set('to', textOfDay(range.to));
  }
  try {
    window.history.replaceState(window.history.state, '', address.href);
  } catch {
    // A browser that keeps a page from disk from changing its address: the
    // range still applies, only the link does not hold it.
  }
}
