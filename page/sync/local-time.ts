// Local time texts for sync logs, as toLocaleTimeString and toLocaleString write them. Those build
// a new formatter on every call, about a third of a millisecond each in the web view, and a run
// stamps every log line; one kept formatter gives the same text, and the time of day is formatted
// once per second.
const TIME_OF_DAY: Intl.DateTimeFormatOptions = {
  hour: 'numeric',
  minute: 'numeric',
  second: 'numeric',
};
const DATE_AND_TIME: Intl.DateTimeFormatOptions = {
  year: 'numeric',
  month: 'numeric',
  day: 'numeric',
  ...TIME_OF_DAY,
};

export function localTimeTexts(locale?: string) {
  const timeOfDay = new Intl.DateTimeFormat(locale, TIME_OF_DAY);
  const dateAndTime = new Intl.DateTimeFormat(locale, DATE_AND_TIME);
  // Lines come by the hundred within one second, and the text only changes with the second.
  let lastSecond = Number.NaN;
  let lastTimeOfDay = '';
  return {
    timeOfDay: (date = new Date()) => {
      const second = Math.floor(date.getTime() / 1000);
      if (second !== lastSecond) {
        lastSecond = second;
        lastTimeOfDay = timeOfDay.format(date);
      }
      return lastTimeOfDay;
    },
    dateTime: (date = new Date()) => dateAndTime.format(date),
  };
}
