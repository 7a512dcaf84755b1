// The date range of the map: dates as day numbers, the range kept in the
// page's address (?from=YYYY-MM-DD&to=YYYY-MM-DD), and the control that
// sets it, a bar chart of the years that hold places with two date fields.
// Day 1 is 1 January of the year 1 (proleptic Gregorian); day 0 stands for
// no date, which no range holds.
'use strict';
/* global L */
/* exported dayOfDate, dayOfText, textOfDay, yearOfDay, hasDayInRange, rangeFromAddress, keepRangeInAddress,
   dateRangeControl */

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

function rangeText(range) {
  return range ? `${textOfDay(range.from)} to ${textOfDay(range.to)}` : 'all dates';
}

// The control: one bar a year that holds places (yearCounts, [year,
// count] by year), its height by the number of groups with a place dated
// in that year; a press on a bar and a drag over others chooses those
// years, the date fields any two days; "All dates" clears the range.
// choose(range or null) is called with each new range.
function dateRangeControl(yearCounts, initial, choose) {
  let range = initial;
  const container = L.DomUtil.create('div', 'date-range leaflet-bar');
  container.setAttribute('role', 'group');
  container.setAttribute('aria-label', 'Date range');
  const chart = L.DomUtil.create('div', 'date-years', container);
  const most = Math.max(1, ...yearCounts.map(([, count]) => count));
  const bars = yearCounts.map(([year, count]) => {
    const bar = L.DomUtil.create('button', 'date-year', chart);
    bar.type = 'button';
    bar.dataset.year = String(year);
    bar.title = `${year}: ${count.toLocaleString('en')} ${count === 1 ? 'group' : 'groups'}`;
    bar.setAttribute('aria-label', bar.title);
    const fill = L.DomUtil.create('span', '', bar);
    fill.style.height = `${Math.max(4, Math.round(100 * count / most))}%`;
    return bar;
  });
  const ends = L.DomUtil.create('div', 'date-ends', container);
  if (yearCounts.length > 0) {
    const [first] = yearCounts[0];
    const [last] = yearCounts[yearCounts.length - 1];
    ends.textContent = first === last ? String(first) : `${first} \u2013 ${last}`;
  }
  const fields = L.DomUtil.create('div', 'date-fields', container);
  const dateField = (name) => {
    const field = L.DomUtil.create('input', '', fields);
    field.type = 'date';
    field.min = '0001-01-01';
    field.max = '9999-12-31';
    field.setAttribute('aria-label', name);
    return field;
  };
  const fromField = dateField('From date');
  const toField = dateField('To date');
  const clear = L.DomUtil.create('button', 'date-clear', fields);
  clear.type = 'button';
  clear.textContent = 'All dates';
  const status = L.DomUtil.create('p', 'date-status', container);
  status.setAttribute('role', 'status');

  function show() {
    fromField.value = range ? textOfDay(range.from) : '';
    toField.value = range ? textOfDay(range.to) : '';
    for (const bar of bars) {
      const year = Number(bar.dataset.year);
      const within = range && yearOfDay(range.from) <= year && year <= yearOfDay(range.to);
      bar.classList.toggle('date-year-chosen', Boolean(within));
      bar.setAttribute('aria-pressed', String(Boolean(within)));
    }
    clear.disabled = !range;
    status.textContent = `Showing ${rangeText(range)}`;
  }

  function set(newRange) {
    range = newRange;
    show();
    choose(range);
  }

  // A press on a bar and a drag over others: the years from the one to the other.
  let anchor = null;
  let over = null;
  const yearAt = (event) => {
    const element = document.elementFromPoint(event.clientX, event.clientY);
    const bar = element && element.closest('.date-year');
    return bar && chart.contains(bar) ? Number(bar.dataset.year) : null;
  };
  const yearsRange = (a, b) => ({ from: dayOfDate(Math.min(a, b), 1, 1), to: dayOfDate(Math.max(a, b), 12, 31) });
  chart.addEventListener('pointerdown', (event) => {
    const year = yearAt(event);
    if (year === null) return;
    event.preventDefault();
    anchor = year;
    over = year;
    for (const bar of bars) bar.classList.toggle('date-year-dragged', Number(bar.dataset.year) === year);
  });
  document.addEventListener('pointermove', (event) => {
    if (anchor === null) return;
    const year = yearAt(event);
    if (year === null || year === over) return;
    over = year;
    for (const bar of bars) {
      const barYear = Number(bar.dataset.year);
      bar.classList.toggle('date-year-dragged', Math.min(anchor, over) <= barYear && barYear <= Math.max(anchor, over));
    }
  });
  document.addEventListener('pointerup', () => {
    if (anchor === null) return;
    const chosen = yearsRange(anchor, over);
    anchor = null;
    over = null;
    for (const bar of bars) bar.classList.remove('date-year-dragged');
    set(chosen);
  });
  // From the keyboard, Enter or Space on a bar chooses its year.
  chart.addEventListener('click', (event) => {
    if (event.detail !== 0) return;
    const bar = event.target.closest('.date-year');
    if (bar) set(yearsRange(Number(bar.dataset.year), Number(bar.dataset.year)));
  });
  const fromFields = () => {
    const from = dayOfText(fromField.value);
    const to = dayOfText(toField.value);
    if (!from && !to) {
      set(null);
      return;
    }
    const chosen = { from: from || 1, to: to || lastDay };
    set(chosen.from <= chosen.to ? chosen : { from: chosen.to, to: chosen.from });
  };
  fromField.addEventListener('change', fromFields);
  toField.addEventListener('change', fromFields);
  clear.addEventListener('click', () => set(null));
  show();

  const Control = L.Control.extend({
    options: { position: 'bottomleft' },
    onAdd() {
      L.DomEvent.disableClickPropagation(container);
      L.DomEvent.disableScrollPropagation(container);
      return container;
    },
  });
  return new Control();
}
